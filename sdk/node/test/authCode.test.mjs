// Codes: RFC 6238's reference values, the host's written form, and the window of accepted steps.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { AuthCheck, authCodeNumber, authCodeText, totpCode } from '../index.js';

test('codes agree with the reference values of RFC 6238 (SHA-1)', () => {
    const reference = [[59, 287082], [1111111109, 81804], [1111111111, 50471], [1234567890, 5924],
                       [2000000000, 279037], [20000000000, 353130]];
    for (const [seconds, code] of reference) {
        assert.equal(totpCode('12345678901234567890', seconds * 1000), code, `at ${seconds}`);
    }
});

test('a code is written as the hex of its digits and read back whatever the letter case', () => {
    assert.equal(authCodeText(5924), '35393234');
    assert.equal(authCodeText(0), '30');
    const cases = [
        ['35393234', 5924], ['3030353932', 592], ['3A', null], ['', null], ['3', null],
        ['zz', null], ['2d31', null], ['3132333435363738393031323334353637', null],
    ];
    for (const [text, number] of cases) {
        assert.equal(authCodeNumber(text), number, text);
    }
    assert.equal(authCodeNumber('3939'.toUpperCase()), 99);
});

test('the check accepts the current step and the steps just before and after, nothing further', () => {
    const moment = 1_700_000_000_000;
    const check = new AuthCheck('com.example.app', () => moment);
    for (const [offset, accepted] of [[-60, false], [-30, true], [0, true], [30, true], [60, false]]) {
        const code = authCodeText(totpCode('com.example.app', moment + offset * 1000));
        assert.equal(check.accepts(code), accepted, `${offset} s`);
    }
    assert.equal(check.accepts(undefined), false);
    assert.equal(check.accepts(authCodeText(totpCode('com.example.other', moment))), false);
});
