// The metadata object of getMediaMeta with JS types. The modules hand every
// value over as a string, and the stream list as one text that is JSON except
// that only double quotes are escaped: a backslash or a control character in
// a title comes through raw, which JSON.parse would refuse.

const NUMERIC_STREAM_KEYS = new Set([
  'bitrate', 'width', 'height', 'fps_num', 'fps_den', 'tbr_num', 'tbr_den', 'sar_num', 'sar_den',
  'sample_rate', 'codec_profile_id', 'codec_level',
]);

// 'unknown' and other non-numbers become null.
function toNumber(text) {
  if (text === undefined || text === null || String(text).trim() === '') return null;
  const n = Number(text);
  return Number.isNaN(n) ? null : n;
}

// Makes the streams text valid JSON: inside strings, a backslash that does not
// escape a double quote is doubled and control characters are escaped.
function repairStreamsText(text) {
  let out = '';
  let inString = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (!inString) {
      if (c === '"') inString = true;
      out += c;
    } else if (c === '\\') {
      if (text[i + 1] === '"') {
        out += '\\"';
        i++;
      } else {
        out += '\\\\';
      }
    } else if (c === '"') {
      inString = false;
      out += c;
    } else if (c < ' ') {
      out += `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`;
    } else {
      out += c;
    }
  }
  return out;
}

/** Parses the streams text of a metadata object into stream objects. */
export function parseStreams(text) {
  const list = JSON.parse(repairStreamsText(String(text ?? '[]')));
  return list.map((stream) => {
    const parsed = {};
    for (const [key, value] of Object.entries(stream)) {
      parsed[key] = NUMERIC_STREAM_KEYS.has(key) ? toNumber(value) : value;
    }
    return parsed;
  });
}

/**
 * The container's tags from the module's "tags" text (a JSON object the
 * engine makes, keys lowercased, every value a string); {} when the source
 * has none.
 */
export function parseTags(text) {
  return text === undefined || text === null ? {} : JSON.parse(String(text));
}

/**
 * The module's metadata object (all strings, "streams" a String object) with
 * numbers as numbers, the streams as an array and the container's tags as an
 * object; null when the player has no metadata (no engine player, or not
 * prepared yet).
 */
export function parseMediaMeta(raw) {
  if (!raw || Object.keys(raw).length === 0) return null;
  return {
    format: raw.format === undefined || raw.format === 'unknown' ? null : String(raw.format),
    duration_us: toNumber(raw.duration_us),
    start_us: toNumber(raw.start_us),
    bitrate: toNumber(raw.bitrate),
    video: toNumber(raw.video) ?? -1,
    audio: toNumber(raw.audio) ?? -1,
    timedtext: toNumber(raw.timedtext) ?? -1,
    streams: parseStreams(raw.streams),
    tags: parseTags(raw.tags),
  };
}
