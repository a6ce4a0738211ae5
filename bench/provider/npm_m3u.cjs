// Times iptv-playlist-parser on a playlist: parse plus a category count, as bench_m3u does.
// usage: node npm_m3u.cjs NODE_MODULES_DIR FILE [RUNS]
const fs = require('fs');
const path = require('path');
const parser = require(path.join(process.argv[2], 'iptv-playlist-parser'));
const text = fs.readFileSync(process.argv[3], 'utf8');
const runs = Number(process.argv[4] || 2);
let best = Infinity, entries = 0, categories = 0;
for (let i = 0; i < runs; i++) {
  const t = process.hrtime.bigint();
  const result = parser.parse(text);
  const counts = new Map();
  for (const item of result.items) counts.set(item.group.title, (counts.get(item.group.title) || 0) + 1);
  const ms = Number(process.hrtime.bigint() - t) / 1e6;
  entries = result.items.length;
  categories = counts.size;
  best = Math.min(best, ms);
}
console.log(JSON.stringify({entries, categories, best_ms: Math.round(best * 10) / 10, runs}));
