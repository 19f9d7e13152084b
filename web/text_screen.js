// The text screen as real text: code page 437, the character set of the VGA's text mode.

// Byte 0 shows as a blank cell, like byte 32.
export const code_page_437 =
    ' ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼' +
    ' !"#$%&\'()*+,-./0123456789:;<=>?' +
    '@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_' +
    '`abcdefghijklmnopqrstuvwxyz{|}~⌂' +
    'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ' +
    'áíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐' +
    '└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀' +
    'αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0';

// The characters of a screen of cells (character byte, then attribute byte), one line a row.
export function text_lines(cells, columns, rows) {
    const lines = [];
    for (let row = 0; row < rows; ++row) {
        let line = '';
        for (let column = 0; column < columns; ++column)
            line += code_page_437[cells[2 * (row * columns + column)]];
        lines.push(line);
    }
    return lines;
}
