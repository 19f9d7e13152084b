// The core: the page's WebAssembly, held gzipped in base64, started with the two functions it
// asks of its host. Every call into it is a call of its exports; these helpers carry names in
// and text out through its memory.
export async function start_core(packed) {
    const gzipped = Uint8Array.from(atob(packed), c => c.charCodeAt(0));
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
