/*
 * Builds a schedule program out of a list of commands, or stops at the first command it cannot
 * take. Read passes each non-empty command to Take, which splits off the two-letter mnemonic and
 * routes the rest to TakeBare, TakeInteger or TakeNumber. These all write into one program_: "US"
 * and the limits set values of the whole schedule, "SN" appends a step, and the other commands
 * need a step to exist and address the last one. The order of commands therefore carries meaning.
 * A refusal returns no program, only the code with the full command text.
 */
#include "sim/ScheduleProgram.h"

#include <charconv>
#include <cmath>
#include <initializer_list>

namespace gsim {

std::string UnknownCommand(const std::string& command) { return "01:" + command; }
std::string WrongArguments(const std::string& command) { return "02:" + command; }
std::string OutOfBounds(const std::string& command) { return "03:" + command; }

std::optional<long> IntegerArgument(const std::string& text) {
  long v = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v);
  // from_chars stops at the first character it cannot use, so p != end catches trailing text: "12"
  // gives 12, while "12a" and "1.5" give nullopt. A value too large for long is reported through
  // ec.
  if (ec != std::errc() || p != end || text.empty()) return std::nullopt;
  return v;
}

std::optional<double> NumberArgument(const std::string& text) {
  double v = 0;
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;  // from_chars takes no plus sign
  auto [p, ec] = std::from_chars(begin, end, v, std::chars_format::general);
  // from_chars also reads "inf" and "nan", which the isfinite test turns away.
  if (ec != std::errc() || p != end || text.empty() || !std::isfinite(v)) return std::nullopt;
  return v;
}

namespace {

bool OneOf(long v, std::initializer_list<long> allowed) {
  for (long a : allowed)
    if (a == v) return true;
  return false;
}

// Exit letters in pairs: "is less than or equal to" first.
std::optional<ExitQuantity> ExitQuantityOf(char letter) {
  switch (letter) {
    case 'A': case 'B': return ExitQuantity::Voltage;
    case 'C': case 'D': return ExitQuantity::Current;
    case 'E': case 'F': return ExitQuantity::Power;
    case 'G': case 'H': return ExitQuantity::Resistance;
    // Eight letters share one quantity, so a stored condition no longer tells which of these rates
    // was named.
    case 'I': case 'J': case 'K': case 'L': case 'M': case 'N': case 'Q': case 'R': return ExitQuantity::Rate;
    case 'O': case 'P': return ExitQuantity::Temperature;
    case 'S': case 'T': return ExitQuantity::Time;
    case 'U': case 'V': return ExitQuantity::Charge;
    default: return std::nullopt;
  }
}

// Holds the program while it grows. Read moves program_ out at the end, so one Reader serves one
// call.
class Reader {
 public:
  ScheduleParse Read(const std::vector<std::string>& commands) {
    for (const std::string& c : commands) {
      if (c.empty()) continue;
      if (auto refusal = Take(c)) return ScheduleParse{std::nullopt, *refusal};
    }
    return ScheduleParse{std::move(program_), "00:"};
  }

 private:
  using Refusal = std::optional<std::string>;

  Refusal Take(const std::string& c) {
    if (c.size() < 2 || c[0] < 'A' || c[0] > 'Z' || c[1] < 'A' || c[1] > 'Z') return UnknownCommand(c);
    const std::string tag = c.substr(0, 2);
    const std::string arg = c.substr(2);
    // Tested before the mnemonic is looked up: an unknown command with a comma gets "02:", not
    // "01:".
    if (arg.find(',') != std::string::npos) return WrongArguments(c);
    if (tag == "SS" || tag == "UE") return TakeBare(c, tag, arg);
    // The return value says whether the tag was an integer one, and r carries the verdict. An
    // accepted integer thus returns an empty r here instead of falling through to TakeNumber,
    // which would answer "01:".
    if (Refusal r; TakeInteger(c, tag, arg, r)) return r;
    return TakeNumber(c, tag, arg);
  }

  // Commands without an argument.
  Refusal TakeBare(const std::string& c, const std::string& tag, const std::string& arg) {
    if (!arg.empty()) return WrongArguments(c);
    ScheduleStep* s = Step();
    if (!s) return UnknownCommand(c);
    if (tag == "UE") s->loopEnd = true;
    else s->exitGroups.emplace_back();
    return std::nullopt;
  }

  // Integer codes and counts: false when the tag is none of them.
  bool TakeInteger(const std::string& c, const std::string& tag, const std::string& arg, Refusal& refusal) {
    struct IntRule {
      const char* tag;
      long low, high;
    };
    // Both ends of a range are allowed. "PO" and "PM" have gaps inside theirs, which
    // TakeIntegerValue checks.
    static const IntRule kInts[] = {{"US", 1, 32767}, {"SN", 1, 255}, {"UR", 1, 32767}, {"PO", 0, 6},
                                    {"PM", 0, 2},     {"AE", 0, 1},   {"BW", 0, 5},     {"RV", 0, 3},
                                    {"RI", 0, 6},     {"MM", 0, 1},   {"MI", 0, 8},     {"MG", 0, 4},
                                    {"NS", 0, 7}};
    for (const IntRule& r : kInts) {
      if (tag != r.tag) continue;
      refusal = TakeIntegerValue(c, tag, arg, r.low, r.high);
      return true;
    }
    return false;
  }

  Refusal TakeIntegerValue(const std::string& c, const std::string& tag, const std::string& arg, long low, long high) {
    if (arg.empty()) return WrongArguments(c);
    auto v = IntegerArgument(arg);
    // Text that is no integer counts as out of bounds; only a missing argument is "02:". So "SN"
    // gets "02:", while "SNx" and "SN256" get "03:".
    if (!v || *v < low || *v > high) return OutOfBounds(c);
    if (tag == "PO" && !OneOf(*v, {0, 1, 3, 5, 6})) return OutOfBounds(c);
    if (tag == "PM" && !OneOf(*v, {0, 2})) return OutOfBounds(c);
    if (tag == "US") {
      program_.runs = static_cast<int>(*v);
      return std::nullopt;
    }
    if (tag == "SN") {
      // Appends even when the number repeats an earlier one. Growing the vector may move the
      // steps, so a pointer from Step() must not be kept across this.
      program_.steps.emplace_back();
      program_.steps.back().number = static_cast<int>(*v);
      return std::nullopt;
    }
    // Comes after the range check: ahead of the first "SN", "UR0" gets "03:" but "UR5" gets "01:".
    ScheduleStep* s = Step();
    if (!s) return UnknownCommand(c);
    const int n = static_cast<int>(*v);
    if (tag == "UR") s->loopRepeat = n;
    else if (tag == "PO") s->outputMode = n;
    else if (tag == "PM") s->relative = n == 2;
    else if (tag == "RV") s->voltageRange = n;
    else if (tag == "RI") s->currentRange = n;
    else if (tag == "MM") s->measureOnChange = n == 1;
    else if (tag == "MI") s->rateCode = n;
    else if (tag == "MG") s->backgroundCode = n;
    else if (tag == "NS") s->controlOutputs = n;
    return std::nullopt;  // "AE", "BW": the simulated cell needs neither
  }

  // Numbers: limits, changes, wave values, the duration and exits.
  Refusal TakeNumber(const std::string& c, const std::string& tag, const std::string& arg) {
    const bool limit = tag[0] == 'L' && std::string("VWIJSTCD").find(tag[1]) != std::string::npos;
    const bool change = tag[0] == 'M' && tag[1] >= 'C' && tag[1] <= 'F';
    const bool wave = tag[0] == 'Q' && tag[1] >= 'A' && tag[1] <= 'G';
    const bool exit = tag[0] == 'X' && ExitQuantityOf(tag[1]).has_value();
    if (!limit && !change && !wave && !exit && tag != "SD") return UnknownCommand(c);
    if (arg.empty()) return WrongArguments(c);
    auto v = NumberArgument(arg);
    if (!v) return OutOfBounds(c);
    // Limits belong to the whole program, so they may come before the first "SN". A repeated limit
    // replaces the earlier value.
    if (limit) {
      SafetyLimits& l = program_.limits;
      switch (tag[1]) {
        case 'V': l.voltageUpper = *v; break;
        case 'W': l.voltageLower = *v; break;
        case 'I': l.currentUpper = *v; break;
        case 'J': l.currentLower = *v; break;
        case 'S': l.temperatureUpper = *v; break;
        case 'T': l.temperatureLower = *v; break;
        default: break;  // charge limits: taken, not watched
      }
      return std::nullopt;
    }
    ScheduleStep* s = Step();
    if (!s) return UnknownCommand(c);
    if (change) {
      if (*v < 0) return OutOfBounds(c);
      // "ME0.5" stores quantity 2 and change 0.5. A step keeps one such pair, so a later change
      // command replaces it.
      s->changeQuantity = tag[1] - 'C';
      s->change = *v;
    } else if (wave) {
      // The letter is known to be A to G here, which keeps the index within the seven elements.
      s->wave[static_cast<size_t>(tag[1] - 'A')] = *v;
    } else if (tag == "SD") {
      if (*v < 0) return OutOfBounds(c);
      s->duration = *v;
    } else {
      // An exit before the first "SS;" belongs to the step's first group.
      if (s->exitGroups.empty()) s->exitGroups.emplace_back();
      // The letter's distance from 'A' is even for "at most". "XB4.2", "XT60", "SS", "XC0.1"
      // become two groups: voltage at least 4.2 and time at least 60, or current at most 0.1.
      s->exitGroups.back().push_back(
          ExitCondition{*ExitQuantityOf(tag[1]), (tag[1] - 'A') % 2 == 0, *v});
    }
    return std::nullopt;
  }

  // Null until the first "SN"; callers turn that into a refusal.
  ScheduleStep* Step() { return program_.steps.empty() ? nullptr : &program_.steps.back(); }

  ScheduleProgram program_;
};

}  // namespace

ScheduleParse ParseSchedule(const std::vector<std::string>& commands) { return Reader().Read(commands); }

}  // namespace gsim
