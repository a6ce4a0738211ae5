// Reads a guide with @iptv/xmltv and prints the programmes of the next 24 hours as JSON, the job
// `kelora-cli xmltv FILE --now NOW` does. usage: node npm_xmltv.mjs NODE_MODULES_DIR FILE NOW
import fs from 'fs';
import path from 'path';
import { pathToFileURL } from 'url';
const [dir, file, nowText] = process.argv.slice(2);
const { parseXmltv } = await import(pathToFileURL(path.join(dir, '@iptv/xmltv/dist/xmltv.js')).href);
const now = Number(nowText) * 1000;
const guide = parseXmltv(fs.readFileSync(file, 'utf8'));
const out = [];
for (const p of guide.programmes || []) {
  const start = new Date(p.start).getTime();
  const stop = p.stop ? new Date(p.stop).getTime() : start + 3600000;
  if (stop <= now || start > now + 86400000) continue;
  out.push({channel_id: p.channel, start: start / 1000, stop: stop / 1000, title: p.title?.[0]?._value});
}
process.stdout.write(JSON.stringify(out) + '\n');
