/*
 * Keeps a live playlist's segments on one continuous timeline across reloads. Each update() places
 * the new first segment relative to the old window, then lays the others end to end behind it; the
 * position, date and edge queries read that list. A second reckoning, demuxer_start_, is kept
 * alongside so that demuxer_position() can translate seeks.
 */
#include "stream/live_window.h"

#include <algorithm>

namespace zorb {

void LiveWindow::update(const HlsPlaylist &pl, int64_t now_us) {
    live_ = !pl.ended;
    if (pl.target_duration > 0)
        target_duration_ = pl.target_duration;
    // A reading without segments still updates the live flag and target duration, but keeps the
    // window.
    if (pl.entries.empty())
        return;
    const int64_t first = pl.media_sequence;
    double start = 0;
    if (!segments_.empty()) {
        const Segment &old_first = segments_.front(), &old_last = segments_.back();
        if (first >= old_first.sequence && first <= old_last.sequence) {
            start = segments_[static_cast<size_t>(first - old_first.sequence)].start;
        } else if (first > old_last.sequence) {
            const HlsSegment &entry = pl.entries.front();
            // With segments 10 to 12 of 6 s starting at 0, 6 and 12, a window now starting at 15
            // begins at 12 + 6 + 2 * 6 = 30. Dates 18 s apart give the same 30.
            start = old_last.date_ms >= 0 && entry.date_ms >= 0
                        ? old_last.start + (entry.date_ms - old_last.date_ms) / 1000.0
                        : old_last.start + old_last.duration +
                              static_cast<double>(first - old_last.sequence - 1) * target_duration_;
        } else {
            start = old_first.start - static_cast<double>(old_first.sequence - first) * target_duration_;
        }
        // The demuxer moves its start on by the segments it saw leave.
        for (const Segment &s : segments_)
            if (s.sequence < first)
                demuxer_start_ += s.duration;
    }
    // Must be taken before the clear, as must everything read through old_first and old_last.
    const bool first_reading = segments_.empty();
    segments_.clear();
    for (size_t i = 0; i < pl.entries.size(); i++) {
        const HlsSegment &e = pl.entries[i];
        segments_.push_back(Segment{first + static_cast<int64_t>(i), start, e.duration, e.date_ms, e.uri});
        start += e.duration;
    }
    const double edge_from_now = start - now_us / 1e6;
    // An end of 30 s read at clock 100 gives -70; an end of 36 s read at 107 gives -71. Keeping
    // -70 puts the edge at 37 for that moment.
    edge_from_now_ = first_reading ? edge_from_now : std::max(edge_from_now_, edge_from_now);
}

bool LiveWindow::opened(const std::string &url) {
    // Looked for from the newest: a server may publish a URI again later.
    auto it = std::find_if(segments_.rbegin(), segments_.rend(), [&](const Segment &s) { return s.uri == url; });
    if (it == segments_.rend())
        return false;
    // After 10, opening 11 is in order and opening 12 is a skip. Opening the same or an earlier
    // segment is not one, nor is the first opening after a seek.
    const bool skipped = last_opened_ >= 0 && it->sequence > last_opened_ + 1;
    last_opened_ = it->sequence;
    return skipped;
}

double LiveWindow::start() const { return segments_.empty() ? 0 : segments_.front().start; }

double LiveWindow::edge(int64_t now_us) const {
    if (segments_.empty())
        return 0;
    const double end = segments_.back().start + segments_.back().duration;
    return live_ ? std::max(end, now_us / 1e6 + edge_from_now_) : end;
}

double LiveWindow::segment_start(int index) const {
    if (segments_.empty())
        return 0;
    const int size = static_cast<int>(segments_.size());
    // With five segments, -1 is the last and -3 the third; -9 and 7 are clamped to the first and
    // last.
    const int at = std::clamp(index < 0 ? size + index : index, 0, size - 1);
    return segments_[static_cast<size_t>(at)].start;
}

const LiveWindow::Segment *LiveWindow::find(double position) const {
    if (segments_.empty())
        return nullptr;
    auto after = std::upper_bound(segments_.begin(), segments_.end(), position,
                                  [](double p, const Segment &s) { return p < s.start; });
    // The segment before the first one that starts later holds the position. Positions outside the
    // window get the nearest end segment. The pointer lasts until the next update().
    return after == segments_.begin() ? &segments_.front() : &*(after - 1);
}

int64_t LiveWindow::date_ms(double position) const {
    const Segment *s = find(position);
    if (!s || s->date_ms < 0)
        return -1;
    // A position 2.5 s into a segment adds 2500 ms to its date.
    return s->date_ms + static_cast<int64_t>((position - s->start) * 1000.0);
}

double LiveWindow::demuxer_position(double position) const {
    // Only the offset into the window carries over: with a window start of 30 and a demuxer start
    // of 18, position 33 becomes 21.
    return segments_.empty() ? position : position - segments_.front().start + demuxer_start_;
}

}  // namespace zorb
