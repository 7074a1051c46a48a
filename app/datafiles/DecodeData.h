#pragma once
// Decoding a DC data file (.dat) into its decoded form (.res): the same
// results as fixed 68-byte records, followed by a copy of the summary.
#include <cstdint>
#include <functional>
#include <string>

#include "datafiles/DataFileCodes.h"

struct DecodeDataHooks {
  // Polled after every record; true stops the decoding (result 1).
  std::function<bool()> Cancelled;
  // Called with the .res path once it is complete (adds it to the project
  // and refreshes the project window).
  std::function<void(const std::string& resPath)> AddToProject;
};

// The .res name of a source: the path without its own extension (the one
// of its kind, DataFileBase), followed by ".res", so two data files whose
// names differ after a dot decode into .res files of their own.
std::string DecodedFileName(const std::string& sSourceFilename);

// 0 when the .res file was written, 1 when cancelled, 2 on an error (a
// source the reader cannot open included). The .res is a name the
// program makes: a link planted there is replaced, never written through.
// It is written to a temporary file that replaces an older .res only when
// complete, so a cancel or a failure leaves the older one whole. The
// source is read with the reader options given.
int16_t DecodeDataFile(const std::string& sSourceFilename, const datafiles::DataFileOptions& options,
                       const DecodeDataHooks& hooks = {});
