// The core: the page's WebAssembly, held gzipped in packed text, started with the two
// functions it asks of its host. Every call into it is a call of its exports; these helpers
// carry names in and text out through its memory.

// The characters of the packed text: printable ASCII but the quote that ends its string, the
// backslash and the "<" that could end its script. 92 of them, so that two hold 13 bits (a
// sixth less than base64 takes). cmake/pack_wasm.mjs writes it.
export const packed_digits = Array.from({ length: 95 }, (_, i) => String.fromCharCode(32 + i))
                                 .filter(c => !"'<\\".includes(c)).join('');

// "BYTES,TEXT" back to the bytes.
function unpack(packed) {
    const comma = packed.indexOf(',');
    const bytes = new Uint8Array(Number(packed.slice(0, comma)));
    const value = new Map([...packed_digits].map((c, i) => [c, i]));
    const base = packed_digits.length;
    let bits = 0;
    let count = 0;
    let at = 0;
    for (let i = comma + 1; at < bytes.length; i += 2) {
        bits = (bits << 13) | (value.get(packed[i]) * base + value.get(packed[i + 1]));
        count += 13;
        for (; count >= 8 && at < bytes.length; count -= 8) bytes[at++] = bits >> (count - 8);
        bits &= (1 << count) - 1;
    }
    return bytes;
}

export async function start_core(packed) {
    const gzipped = unpack(packed);
    const inflated = new Blob([gzipped]).stream().pipeThrough(new DecompressionStream('gzip'));
    const { instance } = await WebAssembly.instantiate(await new Response(inflated).arrayBuffer(), {
        // Views of the memory are made for each use, so that one grown needs no notice.
        env: { emscripten_notify_memory_growth() {} },
        wasi_snapshot_preview1: {
            proc_exit(status) {
                throw new Error(`the core stopped with status ${status}`);
            },
        },
    });
    const core = instance.exports;
    core._initialize();
    const decoder = new TextDecoder();
    const encoder = new TextEncoder();
    const u8 = () => new Uint8Array(core.memory.buffer);
    return {
        ...core,
        u8,
        u16: () => new Uint16Array(core.memory.buffer),
        u32: () => new Uint32Array(core.memory.buffer),
        // The text the core wrote at `address`, up to its zero.
        text(address) {
            const bytes = u8();
            return decoder.decode(bytes.subarray(address, bytes.indexOf(0, address)));
        },
        // A name into the core's input, 63 bytes at most and a zero.
        put(name) {
            const at = core.demo_input();
            const bytes = u8();
            bytes[at + encoder.encodeInto(name, bytes.subarray(at, at + 63)).written] = 0;
        },
    };
}
