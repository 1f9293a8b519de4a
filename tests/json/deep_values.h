#pragma once

#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <utility>

namespace jsontest {

// A value nested deeper than a recursive walk over it could go, and its text.
// Such a value is only ever moved or read by reference: nlohmann::json copies
// and compares recursively.
struct DeepCase {
  std::string name;
  std::function<nlohmann::json()> build;
  std::string want;
};

inline void PrintTo(const DeepCase& c, std::ostream* os) { *os << c.name; }

// `text` written `times` times over.
inline std::string Repeated(const std::string& text, std::size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// null inside `depth` levels, each level made by `wrap` from the one inside.
inline nlohmann::json Nested(std::size_t depth,
                             const std::function<nlohmann::json(nlohmann::json)>& wrap) {
  nlohmann::json value;
  for (std::size_t i = 0; i < depth; ++i) value = wrap(std::move(value));
  return value;
}

inline constexpr std::size_t kDeep = 200'000;

inline DeepCase DeepArrays() {
  return {"Arrays",
          [] {
            return Nested(kDeep, [](nlohmann::json inner) {
              nlohmann::json array = nlohmann::json::array();
              array.push_back(std::move(inner));
              return array;
            });
          },
          Repeated("[", kDeep) + "null" + Repeated("]", kDeep)};
}

inline DeepCase DeepObjects() {
  return {"Objects",
          [] {
            return Nested(kDeep, [](nlohmann::json inner) {
              nlohmann::json object = nlohmann::json::object();
              object["a"] = std::move(inner);
              return object;
            });
          },
          Repeated(R"({"a":)", kDeep) + "null" + Repeated("}", kDeep)};
}

// Objects and arrays in turn, with members after the deep one, so that each
// level is resumed after its nested value.
inline DeepCase DeepWithMembersAfter() {
  return {"ObjectsAndArraysWithMembersAfter",
          [] {
            return Nested(kDeep / 2, [](nlohmann::json inner) {
              nlohmann::json array = nlohmann::json::array();
              array.push_back(std::move(inner));
              array.push_back(true);
              nlohmann::json object = nlohmann::json::object();
              object["a"] = std::move(array);
              object["b"] = false;
              return object;
            });
          },
          Repeated(R"({"a":[)", kDeep / 2) + "null" + Repeated(R"(,true],"b":false})", kDeep / 2)};
}

}  // namespace jsontest
