// The tracks of a prepared source as a typed list, from the metadata.

const KINDS = { video: 'video', audio: 'audio', timedtext: 'subtitle' };

function known(value) {
  return value === undefined || value === null || value === '' || value === 'unknown' ? null : value;
}

function details(stream) {
  if (stream.type === 'video') {
    // The modules pass the frame rate's numerator only; the real base rate
    // comes whole.
    const fps = stream.tbr_num && stream.tbr_den ? stream.tbr_num / stream.tbr_den : null;
    return { width: stream.width ?? null, height: stream.height ?? null, fps: fps || null, pixelFormat: known(stream.codec_pixel_format) };
  }
  if (stream.type === 'audio') {
    return { sampleRate: stream.sample_rate ?? null, channelLayout: known(stream.channel_layout) };
  }
  if (stream.type === 'timedtext') {
    const external = Number(stream.is_ext_subtitle) === 1;
    // The modules list the subtitle files the engine could read only.
    return { external, valid: stream.is_valid === undefined || Number(stream.is_valid) === 1 };
  }
  return {};
}

/**
 * One entry per stream, in stream order: `index` (the engine's stream
 * index), `kind` ('video', 'audio', 'subtitle' or 'other'), `number` (its
 * position among the streams of its kind, from 0), codec, language, title,
 * whether it is the selected one of its kind, and the kind's details.
 */
export function tracksOf(meta) {
  if (!meta) return [];
  const counts = {};
  const selected = { video: meta.video, audio: meta.audio, timedtext: meta.timedtext };
  return meta.streams.map((stream, index) => {
    const kind = KINDS[stream.type] ?? 'other';
    const number = counts[kind] ?? 0;
    counts[kind] = number + 1;
    return {
      index,
      kind,
      number,
      codec: known(stream.codec_name),
      profile: known(stream.codec_profile),
      language: known(stream.language),
      title: known(stream.title),
      bitrate: stream.bitrate || null,
      selected: selected[stream.type] === index,
      ...details(stream),
    };
  });
}

export const TRACK_KINDS = Object.freeze(['video', 'audio', 'subtitle']);
