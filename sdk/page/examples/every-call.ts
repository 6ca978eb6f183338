// Every call of the page library, with the types its declarations give: this file must compile.
import {
    authCodeText, base64ToBytes, base64ToText, Bridge, bytesToBase64, connect, insideHost, textToBase64, totpCode,
} from '../velmorabundle.js';
import type { DirectoryListingReply, FileReadReply, FileSelectReply, MessageDialogReply, SystemData }
    from '../velmorabundle.js';

async function everyCall(): Promise<void> {
    const inside: boolean = insideHost();
    const bundle: Bridge = await connect({ bundleId: 'com.example.typed' });
    const system: SystemData = await bundle.systemData();
    const version: number = system.version;
    const osText: string = system.system.versionString;

    const dialog: MessageDialogReply = await bundle.messageDialog({
        title: 'Save?', message: 'Save changes?', explanation: 'They are lost otherwise.', icon: 1,
        actionButton: { caption: 'Save' }, cancelButton: { caption: 'Discard', default: false, cancel: true },
        alternateButton: { visible: false },
    });
    const button: 0 | 1 | 2 = dialog.button;
    const chosen: FileSelectReply = await bundle.fileSelect({ title: 'Open', filter: 'Text|*.txt',
                                                              allowMultipleSelections: true });
    const paths: string[] = chosen.paths;
    const saved = await bundle.fileSaveDialog({ suggestedFilename: 'notes.txt', data: textToBase64('hello') },
                                              { timeout: 60000 });
    const savedPath: string | undefined = saved.path;
    const folder = await bundle.folderSelect({ promptText: 'Pick a folder' });
    const folderPath: string | undefined = folder.path;

    const file: FileReadReply = await bundle.fileRead('{documents}/notes.txt', { timeout: 5000 });
    if (file.result && typeof file.data === 'string') {
        const text: string = base64ToText(file.data);
        console.log(text);
    }
    const raw = await bundle.fileReadBytes('{documents}/notes.bin');
    if (raw.result && raw.data instanceof ArrayBuffer) {
        console.log(new Uint8Array(raw.data).length);
    }
    const written = await bundle.fileSave('{documents}/notes.txt', bytesToBase64(new Uint8Array([104, 105])));
    const ok: boolean = written.result;
    const listing: DirectoryListingReply = await bundle.directoryListing('{home}');
    for (const child of listing.children ?? []) {
        const name: string = child.name;
        const size: number = child.length;
        console.log(name, size, child.isFolder, child.modificationDateTime);
    }

    const stored: string = await bundle.settingRead('greeting', 'hello');
    await bundle.settingWrite('greeting', 'hi');
    await bundle.windowMessage('maximize');
    await bundle.windowChanged(true);
    const scanned = await bundle.barcode();
    const value: string | undefined = scanned.result ? scanned.value : undefined;
    const custom: unknown = await bundle.request('myMessage', { any: 'payload' }, { timeout: 1000 });
    await bundle.send('myEvent', { n: 1 });
    const unsubscribe: () => void = bundle.on('*', (data: unknown, name: string) => console.log(name, data));
    unsubscribe();
    bundle.on('systemdata', (data: unknown) => console.log(data));

    const bytes: Uint8Array = base64ToBytes('aGk=\n');
    const code: number = await totpCode('com.example.typed', Date.now());
    const header: string = authCodeText(code);
    console.log(inside, version, osText, button, paths, savedPath, folderPath, ok, stored, value, custom, bytes, header);
    bundle.close();
    await bundle.quit(0);
}

everyCall();
