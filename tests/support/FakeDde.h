#pragma once
// Dde double: records every poke and answers requests from a queue of
// replies (the last one repeats); can refuse every transfer.
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/Dde.h"

namespace testsupport {

class FakeDde : public platform::Dde {
 public:
  struct PokeRecord {
    std::string application, topic, item, text;
  };
  void Poke(const std::string& application, const std::string& topic, const std::string& item,
            const std::string& text) override {
    if (unreachable) throw platform::DdeError("no station");
    pokes.push_back({application, topic, item, text});
    items[item] = text;
  }
  std::string Request(const std::string& application, const std::string& topic, const std::string& item) override {
    if (unreachable) throw platform::DdeError("no station");
    requests.push_back(application + "|" + topic + "!" + item);
    if (replies.empty()) return {};
    std::string r = replies.front();
    if (replies.size() > 1) replies.pop_front();
    return r;
  }
  // Queues replies to "read", in order.
  void Reply(std::vector<std::string> rs) { replies.assign(rs.begin(), rs.end()); }

  bool unreachable = false;
  std::vector<PokeRecord> pokes;
  std::vector<std::string> requests;
  std::deque<std::string> replies;
  std::map<std::string, std::string> items;
};

}  // namespace testsupport
