'use strict';
// A fixed, seeded set of corrupted copies of the generated clips: bytes
// flipped, the file cut short, ranges zeroed and, in ISO media files, box
// sizes and entry counts that lie. The same seed always gives the same
// files, so a failure names a mutant that can be made again:
//
//   node tests/robustness/corrupt/mutants.js MEDIA_DIR OUT_DIR [SEED]

const fs = require('node:fs');
const path = require('node:path');
const { generator } = require('../random');

const DEFAULT_SEED = 20261217;

// The clips of scripts/make-test-media.sh that mutants are made from, and
// how each is played: 'video', 'audio', or 'subtitle' (a subtitle file added
// to a clip that plays).
const SEEDS = [
  { file: 'seed-h264-aac.mp4', play: 'video' },
  { file: 'seed-h264.ts', play: 'video' },
  { file: 'seed-hevc.mp4', play: 'video' },
  { file: 'seed-vp9.mp4', play: 'video' },
  { file: 'seed-vp9-opus.webm', play: 'video' },
  { file: 'seed-av1.mp4', play: 'video' },
  { file: 'seed-subs.mkv', play: 'video' },
  { file: 'seed-subs.mp4', play: 'video' },
  { file: 'seed-aac.m4a', play: 'audio' },
  { file: 'seed-audio.mp3', play: 'audio' },
  { file: 'seed-opus.ogg', play: 'audio' },
  { file: 'seed-audio.flac', play: 'audio' },
  { file: 'subs.srt', play: 'subtitle' },
  { file: 'subs.ass', play: 'subtitle' },
  { file: 'subs.vtt', play: 'subtitle' },
];

// How many mutants of each kind a seed gets; box lies only where there are
// boxes.
const PLAN = { flip: 16, truncate: 6, zero: 6, boxSize: 16, boxCount: 16 };

const CONTAINERS = new Set(['moov', 'trak', 'mdia', 'minf', 'stbl', 'edts', 'udta', 'dinf', 'mvex', 'moof', 'traf']);
// Full boxes whose entry count follows the version and flags (stsz: after
// the default sample size).
const COUNT_OFFSET = { stts: 12, stsc: 12, stsz: 16, stco: 12, co64: 12, ctts: 12, stss: 12, stsd: 12, elst: 12, dref: 12, sgpd: 16, sbgp: 16 };

// The boxes of an ISO media file, nested ones included: {at, type, size}.
function boxes(data, from = 0, to = data.length, found = []) {
  for (let at = from; at + 8 <= to;) {
    let size = data.readUInt32BE(at);
    const type = data.toString('latin1', at + 4, at + 8);
    let header = 8;
    if (size === 1 && at + 16 <= to) {
      size = Number(data.readBigUInt64BE(at + 8));
      header = 16;
    } else if (size === 0) {
      size = to - at;
    }
    if (size < header || at + size > to || !/^[\x20-\x7e]{4}$/.test(type)) break;
    found.push({ at, type, size });
    if (CONTAINERS.has(type)) boxes(data, at + header, at + size, found);
    at += size;
  }
  return found;
}

const MUTATORS = {
  flip(data, random) {
    const count = 1 + random.below(16);
    for (let i = 0; i < count; i++) data[random.below(data.length)] ^= 1 + random.below(255);
    return `${count} bytes flipped`;
  },
  truncate(data, random) {
    const length = Math.floor(data.length * (0.05 + 0.9 * (random.below(1000) / 1000)));
    return { data: data.subarray(0, length), note: `cut at ${length} of ${data.length}` };
  },
  zero(data, random) {
    const length = Math.min(data.length, 16 + random.below(2048));
    const at = random.below(data.length - length + 1);
    data.fill(0, at, at + length);
    return `${length} bytes zeroed at ${at}`;
  },
  boxSize(data, random) {
    const box = random.pick(boxes(data));
    const size = random.pick([0, 1, 7, 8, box.size - 1, box.size + 1, box.size * 2, 0x7fffffff, 0xffffffff]) >>> 0;
    data.writeUInt32BE(size, box.at);
    return `${box.type} at ${box.at}: size ${box.size} -> ${size}`;
  },
  boxCount(data, random) {
    const counted = boxes(data).filter((box) => COUNT_OFFSET[box.type] !== undefined && box.size >= COUNT_OFFSET[box.type] + 4);
    const box = random.pick(counted);
    const at = box.at + COUNT_OFFSET[box.type];
    const count = data.readUInt32BE(at);
    const lie = random.pick([0, 1, count + 1, count * 2, 0x10000000, 0x7fffffff, 0xffffffff]) >>> 0;
    data.writeUInt32BE(lie, at);
    return `${box.type} at ${box.at}: count ${count} -> ${lie}`;
  },
};

function isIsoMedia(data) {
  return data.length > 8 && data.toString('latin1', 4, 8) === 'ftyp';
}

// The mutants of the seeds found in mediaDir, written to outDir:
// [{name, file, seed, play, note}]. Seeds whose clip was not made (an
// encoder missing) are skipped.
function makeMutants(mediaDir, outDir, seed = DEFAULT_SEED) {
  fs.mkdirSync(outDir, { recursive: true });
  const random = generator(seed);
  const made = [];
  for (const source of SEEDS) {
    const file = path.join(mediaDir, source.file);
    if (!fs.existsSync(file)) continue;
    const original = fs.readFileSync(file);
    const iso = isIsoMedia(original);
    for (const [kind, count] of Object.entries(PLAN)) {
      if (kind.startsWith('box') && !iso) continue;
      for (let i = 0; i < count; i++) {
        const data = Buffer.from(original);
        const result = MUTATORS[kind](data, random);
        const bytes = typeof result === 'string' ? data : result.data;
        const note = typeof result === 'string' ? result : result.note;
        const name = `${kind}${i}-${source.file}`;
        fs.writeFileSync(path.join(outDir, name), bytes);
        made.push({ name, file: path.join(outDir, name), seed: file, play: source.play, note });
      }
    }
  }
  return made;
}

module.exports = { makeMutants, DEFAULT_SEED };

if (require.main === module) {
  const [mediaDir, outDir, seed] = process.argv.slice(2);
  if (!mediaDir || !outDir) {
    console.error('usage: mutants.js MEDIA_DIR OUT_DIR [SEED]');
    process.exit(2);
  }
  for (const mutant of makeMutants(mediaDir, outDir, seed ? Number(seed) : DEFAULT_SEED)) {
    console.log(`${mutant.name}\t${mutant.note}`);
  }
}
