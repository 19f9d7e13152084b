// The text screen as real text, in the character set the core gives (code page 437).

// The characters of a screen of cells (character byte, then attribute byte), one line a row;
// `characters` holds the character of each byte value.
export function text_lines(cells, columns, rows, characters) {
    const lines = [];
    for (let row = 0; row < rows; ++row) {
        let line = '';
        for (let column = 0; column < columns; ++column)
            line += characters[cells[2 * (row * columns + column)]];
        lines.push(line);
    }
    return lines;
}
