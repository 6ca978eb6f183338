// Calls with arguments of the wrong type: each marked line must fail to compile.
import { connect } from '../velmorabundle.js';

const bundle = await connect();
await bundle.fileRead(42); // wrong: a path is text
await bundle.messageDialog({ title: 5 }); // wrong: a title is text
await bundle.windowMessage('explode'); // wrong: not a window command
await bundle.settingRead('name', 'default', 'extra', 1); // wrong: too many arguments
export {};
