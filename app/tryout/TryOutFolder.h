#pragma once
// The try-out's folder on disk: what the try-out made in it, kept in its
// marker as a list of every folder and file with each file's size and a
// hash of its bytes; the temporary folder a new try-out is written into;
// and how the new folder takes the place of an earlier one. An earlier
// try-out is replaced only while everything in it is what the try-out
// made, unchanged since; one that holds anything else (a user's file, a
// changed sample, a recorded run) is kept whole under a new name beside
// it. What Qt writes there for the program's own dialogs counts as made,
// as the program's own settings do. Nothing is ever followed through a
// link, checked or removed.
#include <filesystem>
#include <string>

namespace tryout {

// Makes the folder a preparation writes into, beside the target, under a
// name of this process (made here or not at all): "" when made, else the
// reason.
std::string MakeStaging(const std::filesystem::path& target, const std::filesystem::path& staging);

// Writes the marker at the top of `folder`, listing everything below it
// (all of it made by this try-out): false when it cannot be written.
bool WriteMarker(const std::filesystem::path& folder);

// Whether the folder holds a try-out's marker (of this version or an
// earlier one), a plain file that says so.
bool HoldsMarker(const std::filesystem::path& folder);

// Why an earlier try-out in `folder` is not replaced: the first entry
// (by name, folders before what is in them) that its marker does not
// list, else the first that changed since, with why; "" when everything in
// it is as made.
std::string NotAsMade(const std::filesystem::path& folder);

// Puts the prepared folder `fresh` in the place of `target`, working in
// the try-out's own temporary folder `staging`: a target not there yet
// takes it whole; an empty folder, or an earlier try-out just as it was
// made, keeps its place and takes its entries, the earlier ones removed
// one by one as made; everything in any other earlier try-out is kept
// whole in a new folder beside it, told in *note. A target that is there
// stays in its place (the running try-out holds it locked). Nothing moves
// while a run records into a file in the target (RecordedProblem, asked
// again just before). On a failure the target is as it was and the reason
// is returned; "" when done.
std::string PutInPlace(const std::filesystem::path& fresh, const std::filesystem::path& target,
                       const std::filesystem::path& staging, std::string* note);

// Removes the temporary folder: what is left of the new try-out, and the
// folder itself once empty. Anything else in it stays.
void RemoveStaging(const std::filesystem::path& staging);

}  // namespace tryout
