#pragma once
// GnrlFunc's project entry names: a project tree entry's parent
// experiment prefix and comment.
#include <string>

// "[parent.exp]member.tsc": the entry has a parent experiment prefix.
bool HasParentExperiment(const std::string& sFullFile);
// The parent path inside the prefix; an entry without "]" (or with "]"
// first) is an error.
std::string GetParentExperiment(const std::string& sFullFile);
// The member's own path, trimmed.
std::string TrimOffParentExperiment(const std::string& sFullFile);
// A tree node text without its trailing " [comment]".
std::string TrimOffComment(const std::string& sFullFile);
