// velmorabundle-child: the child application's side of the VelmoraBundle bridge for Node.
//
//   import { fileURLToPath } from 'node:url';
//   import { createChild } from 'velmorabundle-child';
//   createChild({ bundleId: 'com.example.myapp', webRoot: fileURLToPath(new URL('web', import.meta.url)) }).listen();
export { Child, createChild } from './lib/child.js';
export { AuthCheck, authCodeNumber, authCodeText, totpCode } from './lib/authCode.js';
export { isOwnHost } from './lib/hostCheck.js';
export { UsageError, parseChildArguments } from './lib/options.js';
export { SessionMessages } from './lib/sessionMessages.js';
export { mediaTypeFor, resolveWebFile } from './lib/webFiles.js';
