// The container's tags through the package: the same tags written as ID3v2.3,
// MP4 atoms and Matroska tags come out as one object of strings.
import test from 'node:test';
import assert from 'node:assert/strict';
import { openAudio, openVideo, OptionCategory } from '../index.js';
import { media, opened } from './helpers.js';

const options = { timeout: 60_000 };

// What scripts/make-test-media.sh writes into tags.*: non-ASCII text (UTF-16
// in ID3v2.3), a quote, a backslash and a line break.
const TAGS = {
  title: 'Nuit "blanche"',
  artist: 'Zoë Ångström',
  album: '字幕 \\ Album',
  genre: 'Ambient',
  date: '2024',
  track: '3/12',
  comment: 'first line\nsecond line',
};

async function prepared(t, open, clip) {
  const player = opened(t, open);
  player.setOption(OptionCategory.PLAYER, 'start-on-prepared', false);
  player.setDataSource(media(clip));
  await player.prepare();
  return player;
}

test('the tags a source has come through as an object of strings', options, async (t) => {
  const cases = [
    ['tags.mp3', () => openAudio()],
    ['tags.mp4', () => openVideo({ width: 160, height: 120 })],
    ['tags.mkv', () => openAudio()],
  ];
  for (const [clip, open] of cases) {
    await t.test(clip, async (t) => {
      const player = opened(t, open);
      player.setOption(OptionCategory.PLAYER, 'start-on-prepared', false);
      assert.deepEqual(player.tags, {}, 'nothing before prepare');
      player.setDataSource(media(clip));
      await player.prepare();
      const { tags } = player;
      assert.deepEqual(Object.fromEntries(Object.keys(TAGS).map((key) => [key, tags[key]])), TAGS);
      assert.ok(Object.values(tags).every((value) => typeof value === 'string'), JSON.stringify(tags));
      assert.ok(Object.keys(tags).every((key) => key === key.toLowerCase()), JSON.stringify(tags));
      assert.deepEqual(player.getMediaMeta().tags, tags);
      player.close();
      assert.deepEqual(player.tags, {}, 'nothing once closed');
    });
  }
});

test('a source without tags gives an empty object', options, async (t) => {
  const player = await prepared(t, () => openVideo({ width: 160, height: 120 }), 'av.ts');
  assert.deepEqual(player.tags, {});
  assert.deepEqual(player.getMediaMeta().tags, {});
  assert.ok(player.tracks.length === 2, 'the source itself was read');
});
