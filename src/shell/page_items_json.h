#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "shell/page_host/storage/page_storage.h"

namespace shell {

// The pages' storage items as a JSON object of strings, the form in which they cross between
// processes and into pages.
inline nlohmann::json items_to_json(const page_host::storage::PageStorage::Items& items) {
  nlohmann::json object = nlohmann::json::object();
  for (const auto& [key, value] : items) object[key] = value;
  return object;
}

// The string members of a JSON object; anything else holds no items.
inline page_host::storage::PageStorage::Items items_from_json(const nlohmann::json& object) {
  page_host::storage::PageStorage::Items items;
  if (!object.is_object()) return items;
  for (const auto& [key, value] : object.items()) {
    if (value.is_string()) items[key] = value.get<std::string>();
  }
  return items;
}

}  // namespace shell
