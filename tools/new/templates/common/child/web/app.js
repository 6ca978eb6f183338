// The starter page: it talks to the host through the page library, keeps a setting in the
// host's settings store, and tells the application's window that it has started.
import { connect, insideHost } from './velmorabundle.js';

const starts = document.getElementById('starts');
if (!insideHost()) {
    starts.textContent = 'This page talks to its host: open it in the application.';
} else {
    const bundle = await connect();
    const system = await bundle.systemData();
    document.getElementById('host').textContent =
        `${system.name} ${system.version} on ${system.system?.versionString ?? 'this system'}`;
    // A count of starts, kept by the host across runs of the application.
    const count = Number(await bundle.settingRead('starts', '0')) + 1;
    await bundle.settingWrite('starts', String(count));
    starts.textContent = count === 1 ? 'Started for the first time.' : `Started ${count} times.`;
    // A name the host does not know goes to the main window's MessageReceived.
    await bundle.send('started', { starts: count });
}
