#pragma once
// The page that the page benchmark shows in place of the demo page: it times the bridge's
// replies beside bare fetches of the same bytes from the same child, alternating, and reports
// through the host's event lines (a message the host does not know reaches its window).
namespace VelmoraBundle::bench {

inline constexpr const char* BenchPageHtml = R"html(<!doctype html>
<meta charset="utf-8"><title>page bench</title>
<script type="module">
import { connect, textToBase64 } from '/velmorabundle.js';
const bundle = await connect();
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const time = async (work) => { const start = performance.now(); await work(); return performance.now() - start; };
const report = (phase, extra = {}) => bundle.send('bench', { phase, ...extra });
const fail = (why) => report('failed', { why: String(why) });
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
    results.settings = { bridge: mean(settings.bridge), bare: mean(settings.bare) };

    const first = await bundle.directoryListing('{appchild}/listing', { timeout: 60000 });
    if (!first.children || first.children.length !== 10000) throw new Error('listing of ' + first.children?.length);
    const saved = await bundle.fileSave('{appchild}/web/bench/listing.json', textToBase64(JSON.stringify(first)),
                                        { timeout: 60000 });
    if (!saved.result) throw new Error('saving the listing');
    const listing = { bridge: [], bare: [] };
    for (let i = 0; i < 5; ++i) {
        listing.bridge.push(await time(async () => {
            const reply = await bundle.directoryListing('{appchild}/listing', { timeout: 60000 });
            if (reply.children.length !== 10000) throw new Error('listing');
        }));
        listing.bare.push(await time(async () => {
            const reply = await fetch('/bench/listing.json', { cache: 'no-store' }).then((r) => r.json());
            if (reply.children.length !== 10000) throw new Error('bare listing');
        }));
    }
    results.listing = { bridge: median(listing.bridge), bare: median(listing.bare) };

    await report('file');
    const size = Number(new URLSearchParams(location.search).get('size') || 0) || 64 * 1024 * 1024;
    const file = { bridge: [], bare: [] };
    for (let i = 0; i < 3; ++i) {
        file.bridge.push(await time(async () => {
            const reply = await bundle.fileReadBytes('{appchild}/web/bench/file.bin', { timeout: 120000 });
            if (!reply.result || reply.data.byteLength !== size) throw new Error('file of ' + reply.data?.byteLength);
        }));
        file.bare.push(await time(async () => {
            const bytes = await fetch('/bench/file.bin', { cache: 'no-store' }).then((r) => r.arrayBuffer());
            if (bytes.byteLength !== size) throw new Error('bare file');
        }));
    }
    results.file = { bridge: median(file.bridge), bare: median(file.bare) };
    await report('base64');
    results.fileAsBase64 = await time(async () => {
        const reply = await bundle.fileRead('{appchild}/web/bench/file.bin', { timeout: 120000 });
        if (!reply.result || reply.data.length < size * 4 / 3) throw new Error('Base64 file');
    });
    await report('done', results);
} catch (error) {
    fail(error && error.stack || error);
}
</script>
)html";

} // namespace VelmoraBundle::bench
