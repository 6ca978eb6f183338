// The command line the host writes, and everything else that must be refused.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { UsageError, parseChildArguments } from '../index.js';

test('the host\'s command lines are read', () => {
    assert.deepEqual(parseChildArguments(['--port=48213']), { port: 48213 });
    assert.deepEqual(parseChildArguments(['--port=48213', '--secureport=5120']), { port: 48213, securePort: 5120 });
    assert.deepEqual(parseChildArguments(['--secureport=65535']), { securePort: 65535 });
});

test('anything else is a usage error', () => {
    const refused = [[], ['--port'], ['--port='], ['--port=0'], ['--port=65536'], ['--port=-1'], ['--port=12a'],
                     ['--port=1', '--port=2'], ['--Port=1'], ['--constructor=1'], ['port=1'], ['--port=1', 'x'],
                     ['--port= 1'], ['--port=1e3']];
    for (const args of refused) {
        assert.throws(() => parseChildArguments(args), UsageError, JSON.stringify(args));
    }
});
