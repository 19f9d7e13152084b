// The monitor's picture by WebGL2, from the tables of the core's model (player/picture/crt.h)
// with the same integer sums as its CPU reference. Null without WebGL2.
export function make_crt_drawing(canvas, core) {
    const gl = canvas.getContext('webgl2', { antialias: false, alpha: false,
                                             preserveDrawingBuffer: true });
    if (!gl) return null;
    // Down, each column's light from its rows; across, the columns' light times their weights;
    // the light's top 14 bits encoded for the stripe of its colour, or beside it.
    const source = `#version 300 es
precision highp float;
precision highp int;
precision highp usampler2D;
uniform usampler2D picture, palette, vertical, first_row, horizontal, first_column, encoding;
uniform int vertical_taps, horizontal_taps, height;
out vec4 colour;
uint at(usampler2D table, int x, int y) { return texelFetch(table, ivec2(x, y), 0).r; }
uvec3 column_light(int column, int y, int top) {
    uvec3 sum = uvec3(0);
    for (int k = 0; k < vertical_taps; ++k) {
        uint index = at(picture, column, top + k);
        ivec3 level = ivec3(texelFetch(palette, ivec2(index, 0), 0).rgb >> 2) + 64 * k;
        sum += uvec3(at(vertical, level.r, y), at(vertical, level.g, y), at(vertical, level.b, y));
    }
    return min(sum, uvec3(65535));
}
float encode(uint light, int channel, int x) {
    int level = int(light >> 2) + (x % 3 == channel ? 0 : 16384);
    return float(at(encoding, level % 128, level / 128)) / 255.0;
}
void main() {
    int x = int(gl_FragCoord.x);
    int y = height - 1 - int(gl_FragCoord.y);
    int top = int(at(first_row, y, 0));
    int left = int(at(first_column, x, 0));
    uvec3 sum = uvec3(0);
    for (int j = 0; j < horizontal_taps; ++j)
        sum += (column_light(left + j, y, top) * at(horizontal, j, x)) >> 16;
    sum = min(sum, uvec3(65535));
    colour = vec4(encode(sum.r, 0, x), encode(sum.g, 1, x), encode(sum.b, 2, x), 1);
}`;
    const program = gl.createProgram();
    for (const [type, text] of [[gl.VERTEX_SHADER, `#version 300 es
in vec2 corner;
void main() { gl_Position = vec4(corner, 0, 1); }`], [gl.FRAGMENT_SHADER, source]]) {
        const shader = gl.createShader(type);
        gl.shaderSource(shader, text);
        gl.compileShader(shader);
        if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS))
            throw new Error(gl.getShaderInfoLog(shader));
        gl.attachShader(program, shader);
    }
    gl.bindAttribLocation(program, 0, 'corner');
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS))
        throw new Error(gl.getProgramInfoLog(program));
    gl.useProgram(program);
    const uniform = name => gl.getUniformLocation(program, name);

    gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);

    const units = {};
    ['picture', 'palette', 'vertical', 'first_row', 'horizontal', 'first_column', 'encoding']
        .forEach((name, unit) => {
            gl.activeTexture(gl.TEXTURE0 + unit);
            gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
            gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
            gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
            gl.uniform1i(uniform(name), unit);
            units[name] = unit;
        });
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    // Texels of 16 bits, 8 bits, or four of 8 bits.
    const upload = (name, bits, width, height, data) => {
        gl.activeTexture(gl.TEXTURE0 + units[name]);
        const [internal, format, type] =
            bits === 16  ? [gl.R16UI, gl.RED_INTEGER, gl.UNSIGNED_SHORT]
            : bits === 8 ? [gl.R8UI, gl.RED_INTEGER, gl.UNSIGNED_BYTE]
                         : [gl.RGBA8UI, gl.RGBA_INTEGER, gl.UNSIGNED_BYTE];
        gl.texImage2D(gl.TEXTURE_2D, 0, internal, width, height, 0, format, type, data);
    };
    const u16 = (address, count) => core.u16().slice(address / 2, address / 2 + count);
    const u8 = (address, count) => core.u8().slice(address, address + count);

    let made_for = '';
    // The tables, made again when the canvas or the picture's size changes.
    const prepare = (width, height, picture_width, picture_height) => {
        const key = [width, height, picture_width, picture_height].join();
        if (key === made_for) return;
        made_for = key;
        const fields = core.demo_crt_tables(width, height, picture_width, picture_height) / 4;
        const [down, across, levels, vertical, first_row, horizontal, first_column, on, off] =
            core.u32().slice(fields, fields + 9);
        upload('vertical', 16, 64 * down, height, u16(vertical, 64 * down * height));
        upload('first_row', 16, height, 1, u16(first_row, height));
        upload('horizontal', 16, across, width, u16(horizontal, across * width));
        upload('first_column', 16, width, 1, u16(first_column, width));
        const encoding = new Uint8Array(2 * levels);
        encoding.set(u8(on, levels));
        encoding.set(u8(off, levels), levels);
        upload('encoding', 8, 128, (2 * levels) / 128, encoding);
        gl.uniform1i(uniform('vertical_taps'), down);
        gl.uniform1i(uniform('horizontal_taps'), across);
        gl.uniform1i(uniform('height'), height);
    };

    // Draws the indices and 8-bit palette at these addresses over the whole canvas.
    return (indices, palette, picture_width, picture_height) => {
        const { width, height } = canvas;
        prepare(width, height, picture_width, picture_height);
        upload('picture', 8, picture_width, picture_height,
               u8(indices, picture_width * picture_height));
        const colours = u8(palette, 768);
        const rgba = new Uint8Array(1024);
        for (let i = 0; i < 256; ++i) rgba.set(colours.subarray(3 * i, 3 * i + 3), 4 * i);
        upload('palette', 32, 256, 1, rgba);
        gl.viewport(0, 0, width, height);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
    };
}
