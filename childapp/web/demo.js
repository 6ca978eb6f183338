// The demo page: one section per service of the host, each showing the host's reply.
import { connect, insideHost, textToBase64, base64ToText } from './velmorabundle.js';

const $ = (id) => document.getElementById(id);
const show = (id, value) => { $(id).textContent = typeof value === 'string' ? value : JSON.stringify(value, null, 2); };

function setStatus(text, kind) {
    const status = $('status');
    status.textContent = text;
    status.className = `status ${kind || ''}`;
}

// Runs an action of a button and shows its outcome, failures included.
function wire(buttonId, replyId, action) {
    $(buttonId).addEventListener('click', async () => {
        show(replyId, 'Waiting for the host…');
        try {
            const result = await action();
            show(replyId, result === undefined ? 'Sent.' : result);
        } catch (error) {
            show(replyId, `Failed: ${error.message}`);
        }
    });
}

function parentOf(path) {
    const trimmed = path.replace(/\/+$/, '');
    const cut = trimmed.lastIndexOf('/');
    if (cut <= 0) {
        return '/';
    }
    return trimmed.slice(0, cut);
}

async function main() {
    let bundle;
    try {
        bundle = await connect();
    } catch (error) {
        setStatus(`Not connected: ${error.message}`, 'failed');
        document.title = 'VelmoraBundle Demo (not connected)';
        return;
    }
    setStatus(insideHost() ? `Connected, session ${bundle.sessionId}` :
                             'Opened outside the VelmoraBundle host: requests cannot be sent.',
              insideHost() ? 'ready' : 'failed');
    document.body.dataset.session = bundle.sessionId;

    bundle.on('*', (data, name) => {
        const item = document.createElement('li');
        item.textContent = `${new Date().toLocaleTimeString()} ${name} ${JSON.stringify(data).slice(0, 300)}`;
        $('log').prepend(item);
    });

    bundle.on('internal_opened', (data) => {
        const list = $('opened-list');
        if (list.dataset.filled !== 'yes') {
            list.replaceChildren();
            list.dataset.filled = 'yes';
        }
        for (const text of [...(data.urls || []), ...(data.paths || [])]) {
            const item = document.createElement('li');
            item.textContent = text;
            list.append(item);
        }
    });

    wire('system-show', 'system-reply', async () => ({
        userAgent: navigator.userAgent,
        systemData: await bundle.systemData(),
    }));
    // The system data arrives by itself after the announcement.
    // The title tells the window (and whoever watches it) that the host's first message came.
    bundle.systemData().then((data) => {
        show('system-reply', data);
        document.title = 'VelmoraBundle Demo';
    });

    wire('dialog-show', 'dialog-reply', async () => {
        const reply = await bundle.messageDialog({
            title: 'VelmoraBundle Demo',
            message: $('dialog-message').value,
            explanation: $('dialog-explanation').value,
            icon: Number($('dialog-icon').value),
            actionButton: { caption: 'OK', default: true },
            cancelButton: { caption: 'Cancel', default: false, cancel: true },
            alternateButton: { caption: 'More', default: false },
        });
        return { ...reply, pressed: ['OK', 'Cancel', 'More'][reply.button] };
    });

    wire('file-select', 'file-dialogs-reply', () => bundle.fileSelect({
        title: 'Open a file', actionButtonCaption: 'Open', filter: $('file-filter').value,
        promptText: 'The page learns the paths of the files you choose.',
        allowMultipleSelections: $('select-multiple').checked,
    }));
    wire('file-save-dialog', 'file-dialogs-reply', () => bundle.fileSaveDialog({
        title: 'Save the text', suggestedFilename: 'velmorabundle-demo.txt', filter: $('file-filter').value,
        data: textToBase64($('save-text').value),
    }));
    wire('folder-select', 'file-dialogs-reply', () => bundle.folderSelect({
        title: 'Choose a folder', actionButtonCaption: 'Choose',
    }));

    wire('file-save', 'files-reply', () => bundle.fileSave($('file-path').value, textToBase64($('file-content').value)));
    wire('file-read', 'files-reply', async () => {
        const reply = await bundle.fileRead($('file-path').value);
        return reply.result ? { ...reply, text: base64ToText(reply.data) } : reply;
    });

    const list = async (path) => {
        $('browser-path').value = path;
        const body = $('browser').querySelector('tbody');
        body.replaceChildren();
        const reply = await bundle.directoryListing(path);
        if (!Array.isArray(reply.children)) {
            const row = body.insertRow();
            row.insertCell().textContent = 'This folder cannot be listed.';
            return;
        }
        const children = [...reply.children].sort((a, b) =>
            (b.isFolder - a.isFolder) || a.name.localeCompare(b.name));
        for (const child of children) {
            const row = body.insertRow();
            row.className = child.isFolder ? 'folder' : 'file';
            row.insertCell().textContent = child.name;
            row.insertCell().textContent = child.isFolder ? '' : String(child.length);
            row.insertCell().textContent = child.modificationDateTime;
            row.insertCell().textContent = child.type;
            if (child.isFolder) {
                row.cells[0].addEventListener('click', () => list(child.nativePath));
            }
        }
        // The folder's own native path is known once a child names it; placeholders stay as typed.
        if (children.length > 0) {
            $('browser-path').value = parentOf(children[0].nativePath);
        }
    };
    $('browser-list').addEventListener('click', () => list($('browser-path').value));
    $('browser-path').addEventListener('keydown', (event) => { if (event.key === 'Enter') list($('browser-path').value); });
    $('browser-up').addEventListener('click', () => {
        const path = $('browser-path').value;
        if (path.startsWith('/')) {
            list(parentOf(path));
        }
    });

    wire('setting-write', 'settings-reply', () => bundle.settingWrite($('setting-name').value, $('setting-value').value));
    wire('setting-read', 'settings-reply', async () => ({
        name: $('setting-name').value,
        value: await bundle.settingRead($('setting-name').value, '(not set)'),
    }));

    for (const button of document.querySelectorAll('#window [data-command]')) {
        button.addEventListener('click', () => bundle.windowMessage(button.dataset.command)
            .then(() => show('window-reply', `Sent "${button.dataset.command}".`),
                  (error) => show('window-reply', `Failed: ${error.message}`)));
    }
    $('window-hide').addEventListener('click', async () => {
        await bundle.windowMessage('hide');
        setTimeout(() => bundle.windowMessage('show'), 3000);
    });
    $('window-modified').addEventListener('change', (event) => bundle.windowChanged(event.target.checked));
    wire('window-quit', 'window-reply', () => bundle.quit(0));

    wire('barcode-scan', 'barcode-reply', () => bundle.barcode());

    document.body.dataset.ready = 'true';
}

main();
