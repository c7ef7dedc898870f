// qlaunch --dap driven by DebugClient of @vscode/debugadapter-testsupport, a
// DAP client we did not write, and by raw bytes for what a client gets wrong.
'use strict';
const { test, beforeEach, afterEach } = require('node:test');
const assert = require('node:assert');
const cp = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { DebugClient } = require('@vscode/debugadapter-testsupport');

const build = process.env.QUENDAR_BUILD_DIR;
assert.ok(build, 'QUENDAR_BUILD_DIR is not set');
const qlaunch = path.join(build, 'bin/qlaunch');
const hello = path.join(build, 'examples/hello');
const child = path.join(build, 'standins/children_child');
const haveWaitrun = fs.existsSync(path.join(build, 'standins/children/waitrun.so')) &&
                    fs.existsSync(path.join(build, 'lib/quendar/velkhall.so'));

let scratch;
let dc;

// A private desktop per test, and the stand-ins on the search path.
function environment() {
  return {
    ...process.env,
    QUENDAR_DESKTOP: path.join(scratch, 'desktop'),
    QUENDAR_PATH: [path.join(build, 'standins/ide'), path.join(build, 'standins/children')].join(':'),
  };
}

beforeEach(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quendar-dap-'));
  fs.mkdirSync(path.join(scratch, 'desktop'), { mode: 0o700 });
  dc = new DebugClient(qlaunch, '--dap', 'quendar', { env: environment() }, true);
  // Waits end as soon as what they wait for comes; the bounds only catch a
  // hang, on a machine that may be slow (2 cores, 8 tests at once, sanitizers).
  dc.defaultTimeout = 60000;
  await dc.start();
});

afterEach(async () => {
  await dc.stop();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// Launches (after an initialize of its own unless `initialized`) and collects
// every output event until `terminated`.
async function runToEnd(args, initialized = false) {
  const outputs = [];
  dc.on('output', (e) => outputs.push(e.body));
  const exited = dc.waitForEvent('exited');
  const terminated = dc.waitForEvent('terminated');
  if (initialized) {
    await Promise.all([dc.configurationDoneRequest(), dc.launchRequest(args)]);
  } else {
    await Promise.all([dc.configurationSequence(), dc.launch(args)]);
  }
  const exit = await exited;
  await terminated;
  const text = (category) => outputs.filter((o) => o.category === category).map((o) => o.output).join('');
  return { exit: exit.body, stdout: text('stdout'), stderr: text('stderr'), outputs };
}

// Live processes (zombies aside) in process group `group`.
function liveInGroup(group) {
  const live = [];
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    let stat;
    try { stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8'); } catch { continue; }
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    if (Number(fields[2]) === group && fields[0] !== 'Z') live.push(Number(name));
  }
  return live;
}

async function waitUntil(condition, ms) {
  for (const end = Date.now() + ms; Date.now() < end;) {
    if (condition()) return true;
    await new Promise((r) => setTimeout(r, 20));
  }
  return condition();
}

test('initialize gives the capabilities, then the initialized event', async () => {
  const initialized = dc.waitForEvent('initialized');
  const response = await dc.initializeRequest();
  assert.strictEqual(response.body.supportsTerminateRequest, true);
  assert.strictEqual(response.body.supportsConfigurationDoneRequest, true);
  assert.ok(!response.body.supportsConditionalBreakpoints);
  await initialized;
});

test('the hello example: its lines as output events, exited with its return code', async () => {
  const run = await runToEnd({ program: hello, args: ['one', 'two', 'three'], link: false, noDebug: true });
  assert.strictEqual(run.stdout, 'hello from COBOL, command line: [one two three]\nwords: 0003\n');
  assert.deepStrictEqual(run.exit, { exitCode: 3, returnCode: 3, launcherExitCode: 3 });
});

test('a 32-bit return code: modulo 2^32 as the exit code, exact in the body', async () => {
  const run = await runToEnd({ program: 'showcl', args: ['rc=-2'], link: false });
  assert.deepStrictEqual(run.exit, { exitCode: 4294967294, returnCode: -2, launcherExitCode: 254 });
});

test('env sets and removes variables for the launch', { skip: !haveWaitrun }, async () => {
  const run = await runToEnd({ program: 'waitrun', args: [child, 'env=DAP_TEST env=HOME'],
                               env: { DAP_TEST: 'set by the launch', HOME: null } });
  assert.match(run.stdout, /^DAP_TEST=set by the launch\nHOME unset\n/);
});

test('the launcher runs in cwd, reading stdin from a file or /dev/null, never the protocol', { skip: !haveWaitrun }, async () => {
  fs.writeFileSync(path.join(scratch, 'input.txt'), 'abc');
  for (const [stdin, expected] of [['input.txt', path.join(scratch, 'input.txt')], [undefined, '/dev/null']]) {
    const session = new DebugClient(qlaunch, '--dap', 'quendar', { env: environment() }, true);
    await session.start();
    const processEvent = session.waitForEvent('process');
    await session.launch({ program: 'waitrun', args: ['/bin/sleep', '60'], cwd: scratch, stdin });
    const launcher = (await processEvent).body.systemProcessId;
    assert.strictEqual(fs.readlinkSync(`/proc/${launcher}/fd/0`), expected);
    assert.strictEqual(fs.readlinkSync(`/proc/${launcher}/cwd`), fs.realpathSync(scratch));
    await session.stop();
  }
});

test('a program that WAITEXEs a command: the forwarded lines arrive in order', { skip: !haveWaitrun }, async () => {
  const run = await runToEnd({ program: 'waitrun', args: ['/usr/bin/printf', 'one\\ntwo\\nthree\\n'] });
  assert.strictEqual(run.stdout, 'one\ntwo\nthree\nwaitrun: status +0000000000 exit code 000000000\n');
  assert.strictEqual(run.exit.exitCode, 0);
});

test('terminate stops a program that runs for a minute, and the command it started', { skip: !haveWaitrun }, async () => {
  const processEvent = dc.waitForEvent('process');
  const firstLine = dc.assertOutput('stdout', 'started\n');
  await Promise.all([dc.configurationSequence(),
    dc.launch({ program: 'waitrun', args: ['/bin/sh', '-c', '"echo started; sleep 60"'] })]);
  const launcher = (await processEvent).body.systemProcessId;
  await firstLine;
  assert.ok(liveInGroup(launcher).length >= 2, 'the launcher and its command run');
  const terminated = dc.waitForEvent('terminated', 60000);
  const begun = Date.now();
  await dc.terminateRequest();
  await terminated;
  assert.ok(Date.now() - begun < 30000, "terminate took as long as the program");
  assert.ok(await waitUntil(() => liveInGroup(launcher).length === 0, 30000),
            `left running: ${liveInGroup(launcher)}`);
});

test('a missing program: an error response naming it', async () => {
  await dc.initializeRequest();
  await assert.rejects(dc.launchRequest({ program: path.join(scratch, 'no-such-program') }),
                       /program not found: no file .*no-such-program/);
  // A bare name is looked for by the launcher, which says so.
  const run = await runToEnd({ program: 'no-such-program', link: false }, true);
  assert.match(run.stderr, /program "no-such-program" not found/);
  assert.strictEqual(run.exit.exitCode, 114);
});

test('100,000 lines all arrive, and the adapter stays small', async () => {
  const lines = [];
  let partial = '';
  dc.on('output', (e) => {
    if (e.body.category !== 'stdout') return;
    const text = partial + e.body.output;
    const parts = text.split('\n');
    partial = parts.pop();
    lines.push(...parts);
  });
  const exited = dc.waitForEvent('exited', 150000);
  await Promise.all([dc.configurationSequence(),
    dc.launch({ program: 'showcl', args: ['lines=100000', 'rc=7'], link: false })]);
  assert.strictEqual((await exited).body.exitCode, 7);
  assert.strictEqual(lines.length, 100001);
  assert.strictEqual(lines[0], 'showcl:[lines=100000 rc=7]');
  for (let i = 1; i <= 100000; i++) {
    if (lines[i] !== `line ${i} of 100000`) assert.fail(`line ${i}: ${lines[i]}`);
  }
  if (process.env.QUENDAR_SANITIZED === '1') return;
  const status = fs.readFileSync(`/proc/${dc._adapterProcess.pid}/status`, 'utf8');
  const peak = Number(/VmHWM:\s+(\d+) kB/.exec(status)[1]);
  assert.ok(peak < 64 * 1024, `the adapter's peak memory: ${peak} kB`);
});

test('requests out of place or unknown get error responses naming them', async () => {
  await assert.rejects(dc.launchRequest({ program: hello }), /launch before initialize/);
  await dc.initializeRequest();
  await assert.rejects(dc.customRequest('stepBack', {}), /unsupported request: stepBack/);
  await assert.rejects(dc.launchRequest({ program: 'showcl', args: 42 }), /"args" must be a list of strings/);
  await assert.rejects(dc.launchRequest({ program: 'showcl', launcher: path.join(scratch, 'none') }),
                       /cannot launch: cannot start the launcher .*none/);
  const terminated = dc.waitForEvent('terminated');
  await dc.launchRequest({ program: 'showcl', link: false });
  await assert.rejects(dc.launchRequest({ program: 'showcl' }), /a launch was made already/);
  await terminated;
  const breakpoints = await dc.setBreakpointsRequest({ source: { path: 'x.cbl' }, breakpoints: [{ line: 3 }] });
  assert.strictEqual(breakpoints.body.breakpoints[0].verified, false);
});

// ---- raw bytes --------------------------------------------------------------

// The adapter on pipes of our own; `messages()` gives what it sent so far.
function rawAdapter() {
  const adapter = cp.spawn(qlaunch, ['--dap'], { env: environment(), stdio: ['pipe', 'pipe', 'inherit'] });
  let data = Buffer.alloc(0);
  adapter.stdout.on('data', (d) => { data = Buffer.concat([data, d]); });
  const messages = () => {
    const out = [];
    for (let rest = data; ;) {
      const end = rest.indexOf('\r\n\r\n');
      if (end < 0) break;
      const length = Number(/Content-Length: (\d+)/.exec(rest.slice(0, end).toString())[1]);
      if (rest.length < end + 4 + length) break;
      out.push(JSON.parse(rest.slice(end + 4, end + 4 + length).toString()));
      rest = rest.slice(end + 4 + length);
    }
    return out;
  };
  const frame = (object) => {
    const body = Buffer.from(JSON.stringify(object));
    return Buffer.concat([Buffer.from(`Content-Length: ${body.length}\r\n\r\n`), body]);
  };
  const ended = new Promise((resolve) => adapter.on('exit', (code) => resolve(code)));
  return { adapter, messages, frame, ended };
}

test('bad framing and bodies are reported and the adapter goes on', async () => {
  const { adapter, messages, frame, ended } = rawAdapter();
  const initialize = { seq: 9, type: 'request', command: 'initialize', arguments: {} };
  adapter.stdin.write('Content-Length: 5\r\n\r\nnope!');                 // not JSON
  adapter.stdin.write('Content-Length: abc\r\n\r\n');                   // no length
  adapter.stdin.write('Content-Length: 99999999999\r\n\r\n');           // beyond any message
  adapter.stdin.write('Content-Length: 3\r\n\r\n{"seq": 1, "type"');    // too short
  adapter.stdin.write(frame([1, 2]));                                   // not a request
  adapter.stdin.write(frame({ type: 'request', command: 'threads' }));  // no seq
  adapter.stdin.write(frame(initialize));
  assert.ok(await waitUntil(() => messages().some((m) => m.request_seq === 9), 30000), 'no answer to initialize');
  const all = messages();
  const complaints = all.filter((m) => m.event === 'output').map((m) => m.body.output).join('');
  assert.match(complaints, /not JSON: nope!/);
  assert.match(complaints, /without a Content-Length/);
  assert.match(complaints, /a message of 99999999999 bytes, more than/);
  assert.strictEqual(all.filter((m) => m.type === 'response' && !m.success &&
                                      /not a request/.test(m.message)).length, 2);
  assert.ok(all.find((m) => m.request_seq === 9).success);
  adapter.stdin.write(frame({ seq: 10, type: 'request', command: 'disconnect' }));
  assert.strictEqual(await ended, 0);
});

test('the client closing its end mid-launch stops the launch, nothing is left', { skip: !haveWaitrun }, async () => {
  const { adapter, messages, frame, ended } = rawAdapter();
  adapter.stdin.write(frame({ seq: 1, type: 'request', command: 'initialize', arguments: {} }));
  adapter.stdin.write(frame({ seq: 2, type: 'request', command: 'launch',
                              arguments: { program: 'waitrun', args: ['/bin/sleep', '60'] } }));
  assert.ok(await waitUntil(() => messages().some((m) => m.event === 'process'), 30000));
  const launcher = messages().find((m) => m.event === 'process').body.systemProcessId;
  assert.ok(await waitUntil(() => liveInGroup(launcher).length >= 2, 30000), 'the command did not start');
  adapter.stdin.end();
  await ended;
  assert.ok(await waitUntil(() => liveInGroup(launcher).length === 0, 30000),
            `left running: ${liveInGroup(launcher)}`);
});
