#pragma once
// The page that the page benchmark shows in place of the demo page: it times the bridge's
// replies beside bare fetches of the same bytes from the same child, alternating, and reports
// every sample through the host's event lines (a message the host does not know reaches its
// window).
namespace VelmoraBundle::bench {

// Runs its measurements one after another (settings, listing, raw file, Base64) in a module script
// and gathers bridge and bare samples in one results object, sent with the final done report. The
// bare listing fetch depends on the earlier fileSave, which stores the bridge's reply as the JSON
// file fetched later. The timed bridge replies are checked for value or length, so a wrong one
// throws and ends the run as failed instead of counting as a sample. PageBench.cpp replaces only
// the first ROUNDS and FILE_SIZE in this text, so neither word may appear earlier, and it finds
// the phases by their exact names.
inline constexpr const char* BenchPageHtml = R"html(<!doctype html>
<meta charset="utf-8"><title>page bench</title>
<script type="module">
import { connect, textToBase64, base64ToBytes } from '/velmorabundle.js';
const bundle = await connect();
// The benchmark writes in the rounds and the file's size.
const rounds = ROUNDS;
const size = FILE_SIZE;
const time = async (work) => { const start = performance.now(); await work(); return performance.now() - start; };
const report = (phase, extra = {}) => bundle.send('bench', { phase, ...extra });
const fail = (why) => report('failed', { why: String(why) });
// The page library's coder before the engine's own was used: atob, then a call per character.
const oldDecode = (text) => Uint8Array.from(atob(String(text).replace(/\s+/g, '')), (c) => c.charCodeAt(0));
try {
    const results = {};
    await bundle.settingWrite('bench', 'value');
    const settings = { bridge: [], bare: [] };
    for (let i = 0; i < 200; ++i) {
        settings.bridge.push(await time(async () => {
            if (await bundle.settingRead('bench', 'default', { timeout: 10000 }) !== 'value') throw new Error('setting');
        }));
        settings.bare.push(await time(() => fetch('/velmorabundle/application', { cache: 'no-store' }).then((r) => r.json())));
    }
    // The clock of the page is coarse (a millisecond); the mean of many shows the difference.
    const mean = (values) => values.reduce((a, b) => a + b, 0) / values.length;
    results.settings = { bridge: [mean(settings.bridge)], bare: [mean(settings.bare)] };

    const first = await bundle.directoryListing('{appchild}/listing', { timeout: 60000 });
    if (!first.children || first.children.length !== 10000) throw new Error('listing of ' + first.children?.length);
    const saved = await bundle.fileSave('{appchild}/web/bench/listing.json', textToBase64(JSON.stringify(first)),
                                        { timeout: 60000 });
    if (!saved.result) throw new Error('saving the listing');
    const listing = { bridge: [], bare: [] };
    for (let i = 0; i < rounds; ++i) {
        listing.bridge.push(await time(async () => {
            const reply = await bundle.directoryListing('{appchild}/listing', { timeout: 60000 });
            if (reply.children.length !== 10000) throw new Error('listing');
        }));
        listing.bare.push(await time(async () => {
            const reply = await fetch('/bench/listing.json', { cache: 'no-store' }).then((r) => r.json());
            if (reply.children.length !== 10000) throw new Error('bare listing');
        }));
    }
    results.listing = listing;

    const bare = async () => {
        const bytes = await fetch('/bench/file.bin', { cache: 'no-store' }).then((r) => r.arrayBuffer());
        if (bytes.byteLength !== size) throw new Error('bare file');
    };
    // The peaks of memory, each way alone: the benchmark samples the processes meanwhile.
    const bytesOnce = async () => {
        const reply = await bundle.fileReadBytes('{appchild}/web/bench/file.bin', { timeout: 120000 });
        if (!reply.result || reply.data.byteLength !== size) throw new Error('file of ' + reply.data?.byteLength);
    };
    await report('peaks-bare');
    for (let i = 0; i < rounds; ++i) await bare();
    await report('peaks-bytes');
    for (let i = 0; i < rounds; ++i) await bytesOnce();
    await report('file');
    const file = { bridge: [], bare: [] };
    for (let i = 0; i < rounds; ++i) {
        file.bridge.push(await time(bytesOnce));
        file.bare.push(await time(bare));
    }
    results.file = file;
    await report('base64');
    const asBase64 = { bridge: [], bare: [] };
    // The engine's own part of this way: the same Base64 text fetched bare and decoded natively.
    const engineBase64 = { bridge: [], bare: [] };
    const decode = { bridge: [], bare: [], old: [] };
    for (let i = 0; i < rounds; ++i) {
        let text = '';
        asBase64.bridge.push(await time(async () => {
            const reply = await bundle.fileRead('{appchild}/web/bench/file.bin', { timeout: 120000 });
            if (!reply.result) throw new Error('Base64 file');
            text = reply.data;
            if (base64ToBytes(text).byteLength !== size) throw new Error('decoded file');
        }));
        asBase64.bare.push(await time(bare));
        engineBase64.bridge.push(asBase64.bridge[asBase64.bridge.length - 1]);
        engineBase64.bare.push(await time(async () => {
            const text = await fetch('/bench/file.b64', { cache: 'no-store' }).then((r) => r.text());
            if (Uint8Array.fromBase64(text).byteLength !== size) throw new Error('bare Base64 file');
        }));
        // Ten decodes a sample: one takes about as long as the page's clock resolves (1 ms).
        const tenTimes = (work) => time(() => { for (let j = 0; j < 10; ++j) work(); }).then((t) => t / 10);
        decode.bridge.push(await tenTimes(() => { if (base64ToBytes(text).byteLength !== size) throw new Error('decode'); }));
        decode.bare.push(await tenTimes(() => {
            if (typeof Uint8Array.fromBase64 !== 'function') throw new Error('the engine has no Uint8Array.fromBase64');
            if (Uint8Array.fromBase64(text).byteLength !== size) throw new Error('native decode');
        }));
        decode.old.push(await time(() => { if (oldDecode(text).byteLength !== size) throw new Error('old decode'); }));
    }
    results.fileAsBase64 = asBase64;
    results.engineBase64 = engineBase64;
    results.decode = decode;
    await report('done', results);
} catch (error) {
    fail(error && error.stack || error);
}
</script>
)html";

} // namespace VelmoraBundle::bench
