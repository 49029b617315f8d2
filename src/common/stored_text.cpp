/*
 * The cut comes first, so the limit counts characters as posted, before StorableIniValue changes
 * them.
 */
#include "common/stored_text.h"

#include "platform/cp932_characters.h"
#include "platform/ini_file.h"

namespace cubbet {

std::string StoredText(std::string_view posted, std::size_t maxCharacters) {
  return StorableIniValue(CutToCharacters(posted, maxCharacters));
}

}  // namespace cubbet
