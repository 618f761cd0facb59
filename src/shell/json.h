#pragma once

// Payloads travel as JSON. nlohmann::json keeps object members in ascending key
// order, writes doubles in their shortest round-trip form with ".0" on integral
// values, and writes a value that is not finite as null: the forms the pages expect.
#include <nlohmann/json.hpp>

namespace shell {
using Json = nlohmann::json;
}
