#pragma once
// Which text a group shows as its name. The name arrives sealed from the members, so until it has
// arrived the group is called by its other people; a refresh of the server's list must never put a
// known name back to that fallback title.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Messages/Store/core/Contact.h"

namespace GroupTitle {
// The localised "Group" that stands for a name not yet arrived.
std::string placeholder();

// The group's name when one is known.
std::optional<std::string> sealed(const Contact& contact);

// The other people's names as a localised list, or the placeholder when there are none.
std::string fallback(const std::vector<Contact::Member>& members, const std::vector<Contact::Member>& invited,
                     const std::optional<std::string>& me);

// The contact to store when `incoming`, rebuilt from the server's list, replaces `stored`: a known
// name, the look, the send marker and the notice epoch are this computer's.
Contact merged(Contact incoming, const Contact& stored, const std::optional<std::string>& me);

// The group sticker's label follows a rename only while it still shows the old name.
std::optional<GroupSettings> restyled(std::optional<GroupSettings> style, const std::optional<std::string>& oldName,
                                      const std::string& newName);

// A label's form of a name: trimmed, its first 24 characters, trimmed of blanks again.
std::string shortLabel(std::string_view name);
}
