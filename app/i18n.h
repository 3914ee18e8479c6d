// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <map>
#include <string>

namespace i18n {

// Language code to key to text.
using StringTable = std::map<std::string, std::map<std::string, std::string>>;

// Every text the window may look up, by language. Only "en" exists.
extern const StringTable STR;

// The "en" text of `key`; a missing key gives `default_text`, or the key itself when no
// default is given.
std::string L(const std::string& key, const std::string& default_text = "");

}  // namespace i18n
