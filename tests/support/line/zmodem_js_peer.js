// The web terminals' Zmodem library as a transfer program on stdin and
// stdout, so that the tests can run it against our engine like any other
// peer.
//   node zmodem_js_peer.js <node_modules> receive <directory> <report>
//   node zmodem_js_peer.js <node_modules> send <report> <file>...
// The report gets one line per file: its name, size and mode (octal) as
// the peer offered or received them. Exit 0 when the session ended whole.
'use strict';

const fs = require('fs');
const path = require('path');

const [modules, mode, ...rest] = process.argv.slice(2);
const Zmodem = require(path.join(modules, 'zmodem.js'));

const report = [];
let finished = false;

function end(code, why) {
  if (finished) return;
  finished = true;
  if (why) process.stderr.write(`zmodem_js_peer: ${why}\n`);
  const reportPath = mode === 'receive' ? rest[1] : rest[0];
  if (reportPath) fs.writeFileSync(reportPath, report.join('\n') + (report.length ? '\n' : ''));
  // What is queued for the line goes out before the process ends.
  process.stdout.write('', () => process.exit(code));
}

function receive(session, directory) {
  session.on('offer', (offer) => {
    const details = offer.get_details();
    const pieces = [];
    offer.on('input', (octets) => pieces.push(Buffer.from(octets)));
    offer.accept().then(() => {
      const bytes = Buffer.concat(pieces);
      fs.writeFileSync(path.join(directory, path.basename(details.name)), bytes);
      report.push(`${details.name} ${bytes.length} ${(details.mode || 0).toString(8)}`);
    }, (error) => end(1, `receive failed: ${error}`));
  });
  session.on('session_end', () => end(0));
  session.start();
}

// Sends each file in turn, in pieces, then closes the session.
async function send(session, files) {
  let bytesLeft = files.reduce((sum, f) => sum + fs.statSync(f).size, 0);
  for (let i = 0; i < files.length; ++i) {
    const file = files[i];
    const stat = fs.statSync(file);
    const xfer = await session.send_offer({
      name: path.basename(file),
      size: stat.size,
      mtime: Math.floor(stat.mtimeMs / 1000),
      mode: stat.mode,
      files_remaining: files.length - i,
      bytes_remaining: bytesLeft,
    });
    bytesLeft -= stat.size;
    if (!xfer) {
      report.push(`${path.basename(file)} skipped`);
      continue;
    }
    const bytes = fs.readFileSync(file);
    const piece = 8192;
    for (let at = 0; at + piece < bytes.length; at += piece) xfer.send(bytes.subarray(at, at + piece));
    const tail = bytes.length === 0 ? bytes : bytes.subarray(Math.floor((bytes.length - 1) / piece) * piece);
    await xfer.end(tail);
    report.push(`${path.basename(file)} ${stat.size} ${(stat.mode & 0o7777).toString(8)}`);
  }
  await session.close();
  end(0);
}

const sentry = new Zmodem.Sentry({
  to_terminal() {},
  sender(octets) {
    process.stdout.write(Buffer.from(octets));
  },
  on_retract() {},
  on_detect(detection) {
    const session = detection.confirm();
    session.on('garbage', () => {});
    if (mode === 'receive') {
      if (session.type !== 'receive') return end(1, 'the other end did not send');
      receive(session, rest[0]);
    } else {
      if (session.type !== 'send') return end(1, 'the other end did not receive');
      send(session, rest.slice(1)).catch((error) => end(1, `send failed: ${error}`));
    }
  },
});

process.stdin.on('data', (chunk) => {
  try {
    sentry.consume(Array.from(chunk));
  } catch (error) {
    end(1, `${error.message || error}`);
  }
});
process.stdin.on('end', () => end(finished ? 0 : 1, 'the line closed before the session ended'));
process.on('unhandledRejection', (error) => end(1, `${error && error.message ? error.message : error}`));
