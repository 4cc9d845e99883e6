#pragma once
#include <string>

#include "common/json_text.h"
#include "links/playlist_link.h"
#include "lookup/playlist_card.h"

namespace quorvane {

class Engine;
class LookupTurns;
class PlaylistCards;

// The card built from a list's flat look-up: its facts, then its first
// MAX_PLAYLIST_ENTRIES entries, those the list marks private, deleted or for
// members only with the reason. Throws FailureError(sentences::MIX) for a
// list the engine names a mix, FailureError(sentences::NOT_A_PLAYLIST) for a
// record that is no list, and FailureError(sentences::PLAYLIST_EMPTY) for a
// list with no entry at all. Pure.
PlaylistCard build_playlist_card(const Json& info, const std::string& url);

// The card of the list `link` names (`url`, as validated): a recent one from
// `cards`, else one flat look-up by `engine`, kept in `cards`, when `turns`
// give it a turn as they give any look-up; a look-up of the same list that
// runs already is shared. Throws what build_playlist_card throws,
// FailureError(NO_ANSWER_IN_TIME) without a turn in time; the engine's
// failures pass on unchanged.
PlaylistCard look_up_playlist(const std::string& url, const PlaylistLink& link, Engine& engine,
                              PlaylistCards& cards, LookupTurns& turns);

}  // namespace quorvane
