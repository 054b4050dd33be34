// SPSS (.sav) and Stata (.dta) data files written through ReadStat. The rows are collected in a
// scratch file first: both formats state the number of cases and each text column's width before
// the data. gender and age_band become labelled codes (1 female, 2 male; 1 16-34, 2 35-54, 3 55+),
// the results numbers; every column carries a variable label. A kept variable of a statistics
// file stays as it was there (kept_variable.h).
#include <readstat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>

#include "io/binary_table.h"
#include "io/dta_rows.h"
#include "io/early_parts.h"
#include "io/kept_variable.h"
#include "io/positional_output.h"
#include "io/ordered_parts.h"
#include "io/row_spool.h"
#include "io/sav_rows.h"
#include "io/spooled_cells.h"
#include "io/sav_dictionary.h"
#include "io/stat_names.h"
#include "io/table_writer.h"
#include "io/usable_processors.h"
#include "engine/case_vocabulary.h"
#include "study/scored_row.h"
#include "text/ascii_case.h"
#include "text/number_format.h"
#include "text/text_encoding.h"

namespace quillon::batch {
namespace {

// `text` cut to `limit` bytes (or characters, `characters`), at a character's end.
std::string CutText(const std::string& text, std::size_t limit, bool characters) {
  std::size_t at = 0, count = 0;
  while (at < text.size()) {
    std::size_t n = 1;
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0xF0) n = 4;
    else if (c >= 0xE0) n = 3;
    else if (c >= 0xC0) n = 2;
    if (characters ? count + 1 > limit : at + n > limit) break;
    at += n;
    ++count;
  }
  return text.substr(0, at);
}

enum class Kind { kText, kNumber, kGender, kAgeBand };

// Where ReadStat's bytes go: held back while it writes an SPSS file's dictionary, which is mended
// before it is written out (sav_dictionary.h), then straight onto the output.
struct Destination {
  std::ostream* out = nullptr;
  bool holding = false;
  std::string held;
  std::string* into = nullptr;  // a part's bytes, in place of `out`
  bool dropping = false;        // ReadStat's own rows, where ours take their place
};

ssize_t WriteToStream(const void* data, size_t len, void* ctx) {
  auto& d = *static_cast<Destination*>(ctx);
  if (d.dropping) return static_cast<ssize_t>(len);
  if (d.holding) {
    d.held.append(static_cast<const char*>(data), len);
    return static_cast<ssize_t>(len);
  }
  if (d.into) {
    d.into->append(static_cast<const char*>(data), len);
    return static_cast<ssize_t>(len);
  }
  d.out->write(static_cast<const char*>(data), static_cast<std::streamsize>(len));
  return *d.out ? static_cast<ssize_t>(len) : -1;
}

// A row's cells into ReadStat's writer.
struct ReadStatCells {
  readstat_writer_t* writer;
  const std::vector<readstat_variable_t*>& variables;
  std::string scratch;
  readstat_error_t Missing(std::size_t c) { return readstat_insert_missing_value(writer, variables[c]); }
  readstat_error_t Tagged(std::size_t c, char tag) {
    return readstat_insert_tagged_missing_value(writer, variables[c], tag);
  }
  readstat_error_t Int8(std::size_t c, int8_t v) { return readstat_insert_int8_value(writer, variables[c], v); }
  readstat_error_t Int16(std::size_t c, int16_t v) { return readstat_insert_int16_value(writer, variables[c], v); }
  readstat_error_t Int32(std::size_t c, int32_t v) { return readstat_insert_int32_value(writer, variables[c], v); }
  readstat_error_t Float(std::size_t c, float v) { return readstat_insert_float_value(writer, variables[c], v); }
  readstat_error_t Double(std::size_t c, double v) { return readstat_insert_double_value(writer, variables[c], v); }
  // Up to the text's first NUL, as C strings are.
  readstat_error_t Text(std::size_t c, std::string_view text) {
    scratch.assign(text);
    return readstat_insert_string_value(writer, variables[c], scratch.c_str());
  }
  readstat_error_t Ref(std::size_t c, readstat_string_ref_t* ref) {
    return readstat_insert_string_ref(writer, variables[c], ref);
  }
};

// The same cells into SPSS's compressed rows, as ReadStat's SPSS writer takes them: every number
// a double, no tagged missing values (an SPSS file's kept variables carry none) and no long texts
// of Stata's.
struct SavCells {
  SavRows& rows;
  readstat_error_t Missing(std::size_t) {
    rows.Missing();
    return READSTAT_OK;
  }
  readstat_error_t Tagged(std::size_t c, char) { return Missing(c); }
  readstat_error_t Int8(std::size_t c, int8_t v) { return Double(c, v); }
  readstat_error_t Int16(std::size_t c, int16_t v) { return Double(c, v); }
  readstat_error_t Int32(std::size_t c, int32_t v) { return Double(c, v); }
  readstat_error_t Float(std::size_t c, float v) { return Double(c, v); }
  readstat_error_t Double(std::size_t, double v) {
    rows.Number(v);
    return READSTAT_OK;
  }
  readstat_error_t Text(std::size_t, const std::string_view& text) {
    return rows.Text(text) ? READSTAT_OK : READSTAT_ERROR_STRING_VALUE_IS_TOO_LONG;
  }
  readstat_error_t Ref(std::size_t, readstat_string_ref_t*) { return READSTAT_ERROR_WRITE; }
};

// The same cells into Stata's rows, as ReadStat's Stata writer takes them (no long texts).
struct DtaCells {
  DtaRows& rows;
  readstat_error_t Missing(std::size_t c) { return rows.Missing(c); }
  readstat_error_t Tagged(std::size_t c, char tag) { return rows.Tagged(c, tag); }
  readstat_error_t Int8(std::size_t c, int8_t v) { return rows.Int8(c, v); }
  readstat_error_t Int16(std::size_t c, int16_t v) { return rows.Int16(c, v); }
  readstat_error_t Int32(std::size_t c, int32_t v) { return rows.Int32(c, v); }
  readstat_error_t Float(std::size_t c, float v) { return rows.Float(c, v); }
  readstat_error_t Double(std::size_t c, double v) { return rows.Double(c, v); }
  readstat_error_t Text(std::size_t c, const std::string_view& text) { return rows.Text(c, text); }
  readstat_error_t Ref(std::size_t, readstat_string_ref_t*) { return READSTAT_ERROR_STRING_REFS_NOT_SUPPORTED; }
};

class StatTable : public BinaryTable {
 public:
  // `part`: the table of a worker's rows, which keeps them in memory for the file's table to take.
  StatTable(Format format, unsigned workers, bool part = false)
      : format_(format), workers_(workers), part_(part) {}

  void Header(const std::vector<std::string>& names, const std::vector<StatVariable>& kept) override {
    if (!part_ && !spool_.Open()) {
      error_ = "cannot make a scratch file for the rows in " + ScratchFolder() + ": " + std::strerror(spool_.error());
      return;
    }
    StatNames taken(format_);
    std::string renamed;
    for (std::size_t c = 0; c < names.size(); ++c) {
      Column column;
      column.name = taken.Take(names[c]);
      if (column.name != names[c]) renamed += (renamed.empty() ? "" : ", ") + SanitizedUtf8(names[c]) + " -> " + column.name;
      if (c < kept.size()) column.source = &kept[c];
      const std::string label = c < kept.size() ? SanitizedUtf8(kept[c].label) : std::string();
      column.label = !label.empty() ? label : column.name != names[c] ? names[c] : std::string();
      // The scoring columns (a kept input column never shares their names): their kinds are
      // fixed, whatever a refused row echoes.
      if (const study::ScoredColumn* o = c >= kept.size() ? study::FindScoredColumn(names[c]) : nullptr) {
        column.label = o->label;
        column.fixed = true;
        switch (o->kind) {
          case study::ColumnKind::kGender: column.kind = Kind::kGender; break;
          case study::ColumnKind::kAgeBand: column.kind = Kind::kAgeBand; break;
          case study::ColumnKind::kWhole:
          case study::ColumnKind::kPercent: column.kind = Kind::kNumber; break;
          case study::ColumnKind::kText: break;
        }
      }
      columns_.push_back(std::move(column));
    }
    if (!renamed.empty())
      renamed_ = std::string(format_ == Format::kSav ? "an SPSS" : "a Stata") +
                 " file does not take these names, which were changed: " + renamed;
  }

  void SetPositional(PositionalOutput* positional) override { positional_ = positional; }

  bool Row(const Field* fields, std::size_t count) override {
    if (!error_.empty()) return false;
    if (part_) {
      piece_rows_.push_back(memory_.size());
      return SpoolRow(memory_, fields, count);
    }
    NotePart(spool_.size());
    ++rows_;
    SpoolRow(spool_, fields, count);
    if (spool_.failed()) return SpoolWriteFailed();
    return true;
  }

  // A part's rows so far and what they showed of each column.
  struct StatPiece : Piece {
    std::string bytes;
    std::vector<std::uint64_t> row_starts;  // in `bytes`
    struct Seen {
      std::size_t widest;
      bool all_numbers;
      double least, most;
    };
    std::vector<Seen> seen;  // what the part's rows showed so far, its earlier pieces' included
    KeptNotes notes;
  };

  void TakePiece(std::unique_ptr<Piece>& taken) override {
    if (!taken) taken = std::make_unique<StatPiece>();
    auto& piece = static_cast<StatPiece&>(*taken);
    piece.bytes.swap(memory_.bytes);
    piece.row_starts.swap(piece_rows_);
    memory_.bytes.clear();  // the piece's earlier buffers, for the next rows
    piece_rows_.clear();
    piece.seen.clear();
    for (const Column& c : columns_) piece.seen.push_back({c.widest, c.all_numbers, c.least, c.most});
    piece.notes = kept_notes_;
  }

  bool AddPiece(Piece& taken) override {
    if (!error_.empty()) return false;
    auto& piece = static_cast<StatPiece&>(taken);
    const std::uint64_t base = spool_.size();
    for (const std::uint64_t start : piece.row_starts) {
      NotePart(base + start);
      ++rows_;
    }
    spool_.Put(piece.bytes.data(), piece.bytes.size());
    for (std::size_t c = 0; c < columns_.size() && c < piece.seen.size(); ++c) {
      Column& column = columns_[c];
      const StatPiece::Seen& seen = piece.seen[c];
      column.widest = std::max(column.widest, seen.widest);
      column.all_numbers = column.all_numbers && seen.all_numbers;
      column.least = std::min(column.least, seen.least);
      column.most = std::max(column.most, seen.most);
    }
    kept_notes_.Add(piece.notes);
    if (spool_.failed()) return SpoolWriteFailed();
    NoteEarlyParts();
    return true;
  }

 private:
  // A part's spool: its rows' bytes in memory, for the table to take.
  struct MemorySpool {
    std::string bytes;
    void Put(const void* data, std::size_t size) {
      if (size) bytes.append(static_cast<const char*>(data), size);
    }
    std::uint64_t size() const { return bytes.size(); }
  };

  // The row's cells onto `spool` (spooled_cells.h), and what they show of their columns (the
  // widest text, whether all are numbers, the least and the most) into the columns.
  template <typename Spool>
  bool SpoolRow(Spool& spool, const Field* fields, std::size_t count) {
    count = std::min(count, columns_.size());
    // Room for every cell's most bytes, its text's aside, and for each text as it comes.
    std::size_t room = row_bytes_.size();
    if (room < spooled::Bound(0) * count) row_bytes_.resize(room = 2 * spooled::Bound(0) * count);
    char* at = row_bytes_.data();
    std::size_t left = room - spooled::Bound(0) * count;  // the room for texts
    const auto fit = [&](std::size_t text_size) {
      if (text_size <= left) {
        left -= text_size;
        return;
      }
      const std::size_t used = static_cast<std::size_t>(at - row_bytes_.data());
      row_bytes_.resize(room = 2 * (room + text_size));
      at = row_bytes_.data() + used;
      left = room - used - spooled::Bound(0) * count - text_size;
    };
    for (std::size_t c = 0; c < count; ++c) {
      const Field& f = fields[c];
      Column& column = columns_[c];
      if (column.source) {
        // A kept variable: the value as its file stored it, whatever the cell shows.
        static const StoredValue kSystemMissing{NAN, 0, {}};
        const StoredValue& stored = f.stored ? *f.stored : kSystemMissing;
        const std::string_view text = stored.text;
        fit(text.size());
        at = spooled::PutKept(at, stored.tag, stored.number, text);
        if (!text.empty())
          column.widest = std::max(column.widest, IsValidUtf8(text) ? text.size() : SanitizedUtf8(text).size());
        if (format_ == Format::kSav && !text.empty() && text.back() == ' ')
          kept_notes_.Add(KeptNotes::kTrailingBlanks, column.name);
        if (stored.tag && !KeptTag(stored.tag, format_)) kept_notes_.Add(KeptNotes::kTaggedMissing, column.name);
        if (!stored.tag && std::isfinite(stored.number)) {
          column.least = std::min(column.least, stored.number);
          column.most = std::max(column.most, stored.number);
        }
        continue;
      }
      column.widest = std::max<std::size_t>(column.widest, f.text.size());
      fit(f.text.size());
      if (f.kind == Field::kNumber && f.has_value && column.fixed && column.kind == Kind::kNumber) {
        // A result's number goes as the number it is, and comes back as one.
        at = spooled::PutValue(at, f.value);
        continue;
      }
      at = spooled::PutText(at, static_cast<unsigned>(f.kind), f.text);
      if (f.kind == Field::kText && !f.text.empty()) column.all_numbers = false;
    }
    spool.Put(row_bytes_.data(), static_cast<std::size_t>(at - row_bytes_.data()));
    return true;
  }

 public:
  bool Finish(std::ostream& out) override {
    if (!error_.empty()) return false;
    if (!spool_.Rewind()) return SpoolWriteFailed();
    readstat_writer_t* writer = readstat_writer_init();
    if (!writer) {
      error_ = "out of memory";
      return false;
    }
    const bool ok = Write(writer, out);
    readstat_writer_free(writer);
    return ok;
  }

 private:
  struct Column {
    std::string name, label;
    Kind kind = Kind::kText;
    const StatVariable* source = nullptr;  // a kept variable of a statistics file
    KeptVariable kept;                     // how it is written, where it is one
    bool fixed = false;
    bool all_numbers = true;
    std::size_t widest = 0;
    double least = INFINITY, most = -INFINITY;  // a kept number's values, as stored
    bool number = false;  // a column of numbers, not texts
    readstat_type_t type = READSTAT_TYPE_STRING;
  };

  bool Fail(const char* what, readstat_error_t e) {
    error_ = std::string("cannot write the ") + (format_ == Format::kSav ? "SPSS" : "Stata") +
             " file (" + what + "): " + readstat_error_message(e);
    return false;
  }

  // The file's dictionary declared to `writer`, its variables into `variables`. `plan`: the first
  // call, which settles the label, the kept variables' plans and the types, with their notes and
  // refusals; the writers of parts repeat what it settled.
  bool Declare(readstat_writer_t* writer, std::vector<readstat_variable_t*>& variables, bool plan) {
    const bool dta = format_ == Format::kDta;
    variables.assign(columns_.size(), nullptr);
    readstat_set_data_writer(writer, WriteToStream);
    // The input file's label and notes where its variables are kept; the label cut to what the
    // target holds (SPSS 64 bytes, Stata 80 characters), with a note.
    std::string label = "VOKS percentile ranks";
    if (plan && file_ && !file_->label.empty()) {
      label = SanitizedUtf8(file_->label);
      const std::size_t limit = dta ? 80 : 64;
      const std::string cut = CutText(label, limit, dta);
      if (cut != label) {
        notes_.push_back(std::string(dta ? "a Stata file's label holds 80 characters" : "an SPSS file's label holds 64 bytes") +
                         ": the input's is cut to \"" + cut + "\"");
        label = cut;
      }
    }
    if (plan) {
      file_label_ = label;
      if (file_)
        for (const std::string& note : file_->notes) kept_file_notes_.push_back(SanitizedUtf8(note));
    }
    readstat_writer_set_file_label(writer, file_label_.c_str());
    for (const std::string& note : kept_file_notes_) readstat_add_note(writer, note.c_str());
    // Format 118 counts its variables in two bytes; Stata reads up to 32,767 of them there, and
    // more (Stata/MP's 120,000) from format 119.
    if (dta && columns_.size() > kStataMaxVariables) {
      error_ = "a Stata file holds at most " + WithThousands(static_cast<long long>(kStataMaxVariables)) +
               " variables; this output has " + WithThousands(static_cast<long long>(columns_.size())) +
               " (write --format sav or csv)";
      return false;
    }
    if (dta)
      readstat_writer_set_file_format_version(writer, columns_.size() > 32767 ? 119 : 118);
    else
      readstat_writer_set_compression(writer, READSTAT_COMPRESS_ROWS);
    // Stata's value labels are whole numbers; SPSS's follow the variable.
    const readstat_type_t label_type = dta ? READSTAT_TYPE_INT32 : READSTAT_TYPE_DOUBLE;
    readstat_label_set_t* genders = readstat_add_label_set(writer, label_type, "gender");
    readstat_label_set_t* bands = readstat_add_label_set(writer, label_type, "age_band");
    for (int g = 0; g < 2; ++g) Label(genders, dta, g + 1, kGenderNames[g]);
    for (int b = 0; b < 3; ++b) Label(bands, dta, b + 1, kAgeBandNames[b]);

    const std::size_t text_limit = dta ? 2045 : 32767;
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      Column& column = columns_[c];
      readstat_variable_t*& variable = variables[c];
      if (column.source) {
        if (plan) {
          column.kept = PlanKeptVariable(*column.source, format_, column.name, column.widest, kept_notes_);
          if (dta) WidenForStata(column);
          if (!PlanKeptType(column)) return false;
        }
        if (!AddKept(writer, column, variable)) return false;
        continue;
      }
      if (plan) {
        bool number = column.kind != Kind::kText || column.all_numbers;
        if (column.kind == Kind::kText && (column.widest == 0 || column.fixed)) number = false;
        if (!number && column.widest > text_limit && !dta) {
          error_ = "the column " + column.name + " holds a text of " + std::to_string(column.widest) +
                   " bytes; an SPSS file takes at most 32,767 (write --format csv)";
          return false;
        }
        column.number = number;
        column.type = number ? (dta && (column.kind == Kind::kGender || column.kind == Kind::kAgeBand)
                                    ? READSTAT_TYPE_INT8
                                    : READSTAT_TYPE_DOUBLE)
                             : column.widest > text_limit ? READSTAT_TYPE_STRING_REF : READSTAT_TYPE_STRING;
      }
      const bool number = column.number;
      variable = readstat_add_variable(writer, column.name.c_str(), column.type,
                                       number ? 0 : std::max<std::size_t>(column.widest, 1));
      if (!column.label.empty()) readstat_variable_set_label(variable, column.label.c_str());
      if (column.kind == Kind::kGender) readstat_variable_set_label_set(variable, genders);
      if (column.kind == Kind::kAgeBand) readstat_variable_set_label_set(variable, bands);
      readstat_variable_set_measure(variable, column.kind == Kind::kGender ? READSTAT_MEASURE_NOMINAL
                                                     : column.kind == Kind::kAgeBand ? READSTAT_MEASURE_ORDINAL
                                                     : number ? READSTAT_MEASURE_SCALE
                                                              : READSTAT_MEASURE_NOMINAL);
      if (column.fixed && study::FindScoredColumn(column.name)->kind == study::ColumnKind::kPercent)
        readstat_variable_set_format(variable, dta ? "%9.4f" : "F9.4");
    }
    return true;
  }

  bool Write(readstat_writer_t* writer, std::ostream& out) {
    const bool dta = format_ == Format::kDta;
    std::vector<readstat_variable_t*> variables;
    if (!Declare(writer, variables, true)) return false;
    // Stata's long texts (strL) must all be known before the data begins: a first reading of the
    // rows collects them, in the order the second inserts them.
    Cell cell;
    refs_.clear();
    next_ref_ = 0;
    if (std::any_of(columns_.begin(), columns_.end(),
                    [](const Column& c) { return c.type == READSTAT_TYPE_STRING_REF; })) {
      for (long r = 0; r < rows_; ++r)
        for (const Column& column : columns_) {
          if (!NextCell(spool_, column, cell)) return ReadBackFailed();
          if (column.type != READSTAT_TYPE_STRING_REF) continue;
          std::string text(cell.text);
          if (column.source && !IsValidUtf8(text)) text = SanitizedUtf8(text);
          if (text.find('\0') != std::string::npos) text.resize(text.find('\0'));
          refs_.push_back(readstat_add_string_ref(writer, text.c_str()));
        }
      if (!spool_.Rewind()) return ReadBackFailed();
    }
    // An SPSS file's dictionary, and a Stata file's header where rows were made early, are held
    // until they may be written.
    Destination destination{&out, !dta || early_ != nullptr, {}};
    readstat_error_t e = dta ? readstat_begin_writing_dta(writer, &destination, rows_)
                             : readstat_begin_writing_sav(writer, &destination, rows_);
    if (e != READSTAT_OK) return Fail("header", e);
    // ReadStat writes the dictionary as the first row begins (or at the end, with no rows).
    const auto release = [&] {
      if (!destination.holding) return;
      MendSavDictionary(destination.held);
      destination.holding = false;
      out.write(destination.held.data(), static_cast<std::streamsize>(destination.held.size()));
    };
    // Where rows were made early with the dictionary held, they stand and it goes before them;
    // else it is written as it was, and every row after it. The parts that stand.
    const auto settle = [&] {
      const std::size_t made = KeepEarlyParts(destination.held, out);
      if (made > 0)
        destination.holding = false;
      else
        release();
      return made;
    };
    if (!dta && workers_ > 0 && rows_ > kPartRows) {
      // SPSS rows are compressed each on its own: parts of them are made side by side, after
      // ReadStat's dictionary, as its writer would make them.
      if ((e = readstat_begin_row(writer)) != READSTAT_OK) return Fail("row", e);
      const std::size_t made = settle();
      if (!out) return true;  // the stream's failure, which the caller tells
      std::vector<std::size_t> widths;
      for (std::size_t c = 0; c < columns_.size(); ++c)
        widths.push_back(columns_[c].type == READSTAT_TYPE_STRING ? readstat_variable_get_storage_width(variables[c]) : 0);
      return WriteParts(out, widths, {}, made);
    }
    if (dta && workers_ > 0 && rows_ > kPartRows && refs_.empty() && DtaRows::kLeastByteFirst) {  // no long texts
      // Stata's rows have a fixed width: parts of them are made side by side, after ReadStat's
      // header (written as the first row begins), and ReadStat is taken through its own rows,
      // which are dropped, to write what follows them (the value labels).
      if ((e = readstat_begin_row(writer)) != READSTAT_OK) return Fail("row", e);
      destination.dropping = true;
      for (long r = 0; r < rows_; ++r)
        if ((r > 0 && (e = readstat_begin_row(writer)) != READSTAT_OK) || (e = readstat_end_row(writer)) != READSTAT_OK)
          return Fail("row", e);
      destination.dropping = false;
      const std::size_t made = settle();
      if (!out) return true;  // the stream's failure, which the caller tells
      std::vector<DtaRows::Variable> layout;
      for (std::size_t c = 0; c < columns_.size(); ++c)
        layout.push_back({columns_[c].type, columns_[c].type == READSTAT_TYPE_STRING
                                                ? readstat_variable_get_storage_width(variables[c])
                                                : 0});
      if (!WriteParts(out, {}, layout, made)) return false;
      if (!out) return true;  // the stream's failure, which the caller tells
      if ((e = readstat_end_writing(writer)) != READSTAT_OK) return Fail("end", e);
      return true;
    }
    KeepEarlyParts(destination.held, out, false);
    if (!out) return true;
    ReadStatCells cells{writer, variables, {}};
    for (long r = 0; r < rows_; ++r) {
      if ((e = readstat_begin_row(writer)) != READSTAT_OK) return Fail("row", e);
      release();
      for (std::size_t c = 0; c < columns_.size(); ++c) {
        const Column& column = columns_[c];
        if (!NextCell(spool_, column, cell)) return ReadBackFailed();
        e = column.source ? InsertKept(cells, column, c, cell, r, error_) : Insert(cells, column, c, cell, r, error_);
        if (e != READSTAT_OK) return error_.empty() ? Fail(column.name.c_str(), e) : false;
      }
      if ((e = readstat_end_row(writer)) != READSTAT_OK) return Fail("row", e);
    }
    if (destination.holding) {
      if ((e = readstat_end_writing(writer)) != READSTAT_OK) return Fail("end", e);
      release();
    } else if ((e = readstat_end_writing(writer)) != READSTAT_OK) {
      return Fail("end", e);
    }
    AddNotes();
    return true;
  }

  void AddNotes() {
    std::vector<std::string> lines = kept_notes_.Lines(format_);
    if (!renamed_.empty()) lines.insert(lines.begin(), renamed_);
    notes_.insert(notes_.begin(), lines.begin(), lines.end());
  }

  // The rows in parts (NotePart), each made on a worker from its place in the scratch file; the
  // parts' bytes reach `out` in their order. `widths`: each variable's storage.
  // SPSS's parts take each variable's storage (`widths`), Stata's their layout (`layout`).
  bool WriteParts(std::ostream& out, const std::vector<std::size_t>& widths,
                  const std::vector<DtaRows::Variable>& layout, std::size_t from = 0) {
    const std::size_t parts = part_starts_.size();
    // The first failing part's reason, in the file's order: the earliest row is the one told.
    std::string failure;
    std::size_t failed_part = parts;
    std::mutex failure_mutex;
    const auto make = [&](std::size_t j, std::string& bytes) {
      const std::size_t k = from + j;
      const long first = part_rows_[k];
      const long count = (k + 1 < parts ? part_rows_[k + 1] : rows_) - first;
      std::string why;
      const bool ok = format_ == Format::kDta ? WritePart<DtaRows, DtaCells>(columns_, part_starts_[k], first, count, false, layout, bytes, why)
                                              : WritePart<SavRows, SavCells>(columns_, part_starts_[k], first, count, k + 1 == parts,
                                                                             widths, bytes, why);
      if (!ok) {
        const std::lock_guard lock(failure_mutex);
        if (k < failed_part) {
          failed_part = k;
          failure = why;
        }
      }
      return ok;
    };
    const auto take = [&](std::size_t, std::string& bytes) {
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      return static_cast<bool>(out);
    };
    if (!MakePartsInOrder(parts - from, workers_, make, take)) {
      if (!out) return true;  // the stream's failure, which the caller tells
      error_ = !failure.empty() ? failure : format_ == Format::kDta ? "cannot write the Stata file" : "cannot write the SPSS file";
      return false;
    }
    AddNotes();
    return true;
  }

  // `count` rows from `start` in the scratch file into `bytes`, compressed; the file's `last`
  // part marks its end. On a thread of its own beside the other parts': an SPSS file's cells
  // change nothing in the table as they are written (a Stata file's may).
  // `first`: the part's first row in the file.
  template <typename Rows, typename Cells, typename Layout>
  bool WritePart(const std::vector<Column>& columns, std::uint64_t start, long first, long count, bool last,
                 const Layout& layout, std::string& bytes, std::string& why) {
    Rows rows(layout);
    Cells cells{rows};
    RowSpool::Reader reader(spool_, start);
    Cell cell;
    for (long r = 0; r < count; ++r) {
      rows.BeginRow();
      for (std::size_t c = 0; c < columns.size(); ++c) {
        if (!NextCell(reader, columns[c], cell)) {
          why = "cannot read back the scratch file of the rows";
          return false;
        }
        const readstat_error_t e = columns[c].source ? InsertKept(cells, columns[c], c, cell, first + r, why)
                                                     : Insert(cells, columns[c], c, cell, first + r, why);
        if (e != READSTAT_OK) {
          if (why.empty())
            why = std::string("cannot write the ") + (format_ == Format::kSav ? "SPSS" : "Stata") + " file (" +
                  columns[c].name + "): " + readstat_error_message(e);
          return false;
        }
      }
      EndRow(rows, last && r + 1 == count, bytes);
    }
    return true;
  }
  static void EndRow(SavRows& rows, bool last, std::string& bytes) { rows.EndRow(last, bytes); }
  static void EndRow(DtaRows& rows, bool, std::string& bytes) { rows.EndRow(bytes); }

  struct Cell {
    Field::Kind kind = Field::kNull;
    std::string_view text;  // a kept variable's as stored; until the next cell is read
    std::string scratch;    // the text where it does not lie whole in the reader's block
    bool has_value = false;  // a number spooled as its value (`value`), with no text
    double value = 0;
    char tag = 0;     // a kept variable's, as stored
    double number = 0;
  };
  // The next cell of `column` from the scratch file (spooled_cells.h).
  template <typename Source>
  static bool NextCell(Source& spool, const Column& column, Cell& cell) {
    int head = spool.GetByte();
    if (head < 0) return false;
    if (column.source) {
      cell.tag = static_cast<char>(head);
      if ((head = spool.GetByte()) < 0) return false;
    } else if (head == spooled::kValue || head == spooled::kWholeValue) {
      cell.has_value = true;
      cell.kind = Field::kNumber;
      cell.text = {};
      if (head == spooled::kValue) return spool.Get(&cell.value, sizeof cell.value);
      std::int32_t whole;
      if (!spool.Get(&whole, sizeof whole)) return false;
      cell.value = whole;
      return true;
    } else {
      cell.has_value = false;
      cell.kind = static_cast<Field::Kind>(head & 3);
    }
    std::size_t size = static_cast<unsigned>(head) >> 2;
    if (size == spooled::kLongLength) {
      std::uint32_t long_size;
      if (!spool.Get(&long_size, sizeof long_size)) return false;
      size = long_size;
    }
    if (column.source) {
      cell.number = NAN;
      if ((head & 3) && !spool.Get(&cell.number, sizeof cell.number)) return false;
    }
    return spool.View(size, cell.scratch, cell.text);
  }

  static void Label(readstat_label_set_t* set, bool whole, int code, const char* text) {
    if (whole)
      readstat_label_int32_value(set, code, text);
    else
      readstat_label_double_value(set, code, text);
  }

  bool ReadBackFailed() {
    error_ = "cannot read back the scratch file of the rows";
    return false;
  }
  bool SpoolWriteFailed() {
    error_ = "cannot write the scratch file of the rows in " + ScratchFolder() + ": " + std::strerror(spool_.error());
    return false;
  }

  // Stata keeps the top of each whole-number type for its missing values (a byte holds -127 to
  // 100): a kept whole number beyond its type's range is written in the narrowest type that holds
  // every value (old Stata allowed a byte -128), a float beyond Stata's as a double.
  static void WidenForStata(Column& column) {
    StatStorage& storage = column.kept.storage;
    if (storage == StatStorage::kText || column.least > column.most) return;
    const double least = column.least, most = column.most;
    const auto fits = [&](double lo, double hi) { return least >= lo && most <= hi; };
    if (storage == StatStorage::kInt8 && !fits(-127, 100)) storage = StatStorage::kInt16;
    if (storage == StatStorage::kInt16 && !fits(-32767, 32740)) storage = StatStorage::kInt32;
    if (storage == StatStorage::kInt32 && !fits(-2147483647.0, 2147483620.0)) storage = StatStorage::kDouble;
    if (storage == StatStorage::kFloat && !fits(-1.7014117331926443e38, 1.7014117331926443e38))
      storage = StatStorage::kDouble;
  }

  static constexpr std::size_t kStataMaxVariables = 120000;

  // Stata's largest double; those above it stand for its missing values.
  static constexpr double kStataMaxDouble = 8.98846567431158e307;

  // The refusal into `error`, naming the row (from 0).
  static bool BeyondStata(const Column& column, double value, long row, std::string& error) {
    if (!(value > kStataMaxDouble)) return false;
    error = "the variable " + column.name + " holds " + ShortestRoundTrip(value) + " in data row " +
             std::to_string(row + 1) + ", beyond the largest number a Stata file holds (8.988e+307); "
             "write --format sav or csv";
    return true;
  }

  // A kept variable as planned: its type, format, labels and missing declarations.
  bool PlanKeptType(Column& column) {
    const KeptVariable& k = column.kept;
    const bool text = k.storage == StatStorage::kText;
    if (text && k.width > 32767 && format_ == Format::kSav) {
      error_ = "the column " + column.name + " holds a text of " + std::to_string(k.width) +
               " bytes; an SPSS file takes at most 32,767 (write --format csv)";
      return false;
    }
    column.type = text ? ((k.width > 2045 || k.long_text) && format_ == Format::kDta ? READSTAT_TYPE_STRING_REF
                                                                                     : READSTAT_TYPE_STRING)
                       : ReadStatType(k.storage);
    return true;
  }

  bool AddKept(readstat_writer_t* writer, const Column& column, readstat_variable_t*& variable) {
    const KeptVariable& k = column.kept;
    const bool text = k.storage == StatStorage::kText;
    variable = readstat_add_variable(writer, column.name.c_str(), column.type, text ? k.width : 0);
    readstat_variable_t* v = variable;
    if (!column.label.empty()) readstat_variable_set_label(v, column.label.c_str());
    if (!k.format.empty()) readstat_variable_set_format(v, k.format.c_str());
    readstat_variable_set_measure(v, static_cast<readstat_measure_t>(k.measure));
    if (k.alignment != StatAlignment::kUnknown)
      readstat_variable_set_alignment(v, static_cast<readstat_alignment_t>(k.alignment));
    if (k.display_width > 0) readstat_variable_set_display_width(v, k.display_width);
    for (const StatMissing& m : k.missing) {
      const readstat_error_t e =
          text ? (m.text_lo == m.text_hi ? readstat_variable_add_missing_string_value(v, m.text_lo.c_str())
                                         : readstat_variable_add_missing_string_range(v, m.text_lo.c_str(), m.text_hi.c_str()))
               : (m.lo == m.hi ? readstat_variable_add_missing_double_value(v, m.lo)
                               : readstat_variable_add_missing_double_range(v, m.lo, m.hi));
      if (e != READSTAT_OK) return Fail(column.name.c_str(), e);
    }
    if (k.value_labels.empty()) return true;
    const readstat_type_t set_type = text ? READSTAT_TYPE_STRING
                                          : format_ == Format::kDta ? READSTAT_TYPE_INT32 : READSTAT_TYPE_DOUBLE;
    readstat_label_set_t* set = readstat_add_label_set(writer, set_type, column.name.c_str());
    for (const StatValueLabel& l : k.value_labels) {
      if (l.tag)
        readstat_label_tagged_value(set, l.tag, l.label.c_str());
      else if (text)
        readstat_label_string_value(set, l.text.c_str(), l.label.c_str());
      else if (format_ == Format::kDta)
        readstat_label_int32_value(set, static_cast<int32_t>(l.number), l.label.c_str());
      else
        readstat_label_double_value(set, l.number, l.label.c_str());
    }
    readstat_variable_set_label_set(v, set);
    return true;
  }

  static readstat_type_t ReadStatType(StatStorage storage) {
    switch (storage) {
      case StatStorage::kInt8: return READSTAT_TYPE_INT8;
      case StatStorage::kInt16: return READSTAT_TYPE_INT16;
      case StatStorage::kInt32: return READSTAT_TYPE_INT32;
      case StatStorage::kFloat: return READSTAT_TYPE_FLOAT;
      case StatStorage::kDouble: return READSTAT_TYPE_DOUBLE;
      case StatStorage::kText: break;
    }
    return READSTAT_TYPE_STRING;
  }

  // A kept variable's cell as its file stored it, into `cells` (ReadStatCells or SavCells).
  template <typename Cells>
  readstat_error_t InsertKept(Cells& cells, const Column& column, std::size_t c, const Cell& stored, long row,
                              std::string& error) {
    const KeptVariable& k = column.kept;
    if (k.storage == StatStorage::kText) {
      if (column.type == READSTAT_TYPE_STRING_REF) return cells.Ref(c, refs_[next_ref_++]);
      if (IsValidUtf8(stored.text)) return cells.Text(c, stored.text);
      return cells.Text(c, SanitizedUtf8(stored.text));
    }
    if (stored.tag) {
      // A tag the target lacks was noted as the row came.
      if (const char tag = KeptTag(stored.tag, format_)) return cells.Tagged(c, tag);
      return cells.Missing(c);
    }
    if (std::isnan(stored.number)) return cells.Missing(c);
    const double value = OnClock(stored.number, k.source_clock, k.clock);
    if (format_ == Format::kDta && BeyondStata(column, value, row, error)) return READSTAT_ERROR_NUMERIC_VALUE_IS_OUT_OF_RANGE;
    switch (k.storage) {
      case StatStorage::kInt8: return cells.Int8(c, static_cast<int8_t>(value));
      case StatStorage::kInt16: return cells.Int16(c, static_cast<int16_t>(value));
      case StatStorage::kInt32: return cells.Int32(c, static_cast<int32_t>(value));
      case StatStorage::kFloat: return cells.Float(c, static_cast<float>(value));
      case StatStorage::kDouble:
      case StatStorage::kText: break;
    }
    return cells.Double(c, value);
  }

  template <typename Cells>
  readstat_error_t Insert(Cells& cells, const Column& column, std::size_t c, const Cell& cell, long row,
                          std::string& error) {
    const std::string_view& text = cell.text;
    if (column.type == READSTAT_TYPE_STRING || column.type == READSTAT_TYPE_STRING_REF) {
      if (column.type == READSTAT_TYPE_STRING) return cells.Text(c, text);
      return cells.Ref(c, refs_[next_ref_++]);
    }
    double value = NAN;
    if (column.kind == Kind::kGender || column.kind == Kind::kAgeBand) {
      // Codes for the names; an echo that is no gender or band is missing here (the error column
      // quotes it).
      static constexpr std::string_view kGenders[] = {kGenderNames[0], kGenderNames[1]};
      static constexpr std::string_view kBands[] = {kAgeBandNames[0], kAgeBandNames[1], kAgeBandNames[2]};
      const bool gender = column.kind == Kind::kGender;
      const std::string_view* names = gender ? kGenders : kBands;
      const std::size_t count = gender ? 2 : 3;
      const auto at = std::find(names, names + count, text);
      if (at == names + count) return cells.Missing(c);
      const auto code = static_cast<int8_t>(at - names + 1);
      return column.type == READSTAT_TYPE_INT8 ? cells.Int8(c, code) : cells.Double(c, code);
    }
    if (cell.has_value)
      value = cell.value;
    else if (cell.kind != Field::kNumber ||
             std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc())
      return cells.Missing(c);
    if (format_ == Format::kDta && BeyondStata(column, value, row, error)) return READSTAT_ERROR_NUMERIC_VALUE_IS_OUT_OF_RANGE;
    return cells.Double(c, value);
  }

  // The rows a part holds: enough that handing a part to a worker costs little beside them, few
  // enough that the parts waiting to be written (a few per worker) hold a few megabytes: at most
  // kPartRows, and no more than kPartBytes of the scratch file where the rows are wide (a survey
  // of a thousand variables spools some ten kilobytes a row). Every row is compressed on its own,
  // so the parts' bounds change no byte.
  static constexpr long kPartRows = 1024;
  static constexpr std::uint64_t kPartBytes = 128 << 10;

  // SPSS and Stata parts made while the rows are still scored (early_parts.h): once this many
  // rows are in, on three threads, where the run may use that many processors beside its own.
  // Two made a part in the time the workers scored a part and a half of a CSV file's rows:
  // the rest waited for the end.
  static constexpr long kEarlyAfter = 65536;
  static constexpr unsigned kEarlyThreads = 3;

  // The dictionary (an SPSS file's, a Stata file's header) as ReadStat writes it for the
  // columns' plan (settled here where `plan`), with one row and the time of writing fixed, so
  // that two plans' dictionaries can be compared; and what a part's rows are laid out by: each
  // variable's storage for SPSS (0 for a number), each one's type and storage for Stata.
  bool Dictionary(bool plan, std::string& bytes, std::vector<std::size_t>& widths,
                  std::vector<DtaRows::Variable>& layout) {
    readstat_writer_t* writer = readstat_writer_init();
    if (!writer) return false;
    const bool dta = format_ == Format::kDta;
    std::vector<readstat_variable_t*> variables;
    Destination destination{nullptr, true, {}};
    bool ok = Declare(writer, variables, plan) && readstat_writer_set_file_timestamp(writer, 0) == READSTAT_OK &&
              (dta ? readstat_begin_writing_dta(writer, &destination, 1)
                   : readstat_begin_writing_sav(writer, &destination, 1)) == READSTAT_OK &&
              readstat_begin_row(writer) == READSTAT_OK;
    if (ok) {
      bytes = std::move(destination.held);
      widths.clear();
      layout.clear();
      for (std::size_t c = 0; c < columns_.size(); ++c) {
        const std::size_t width =
            columns_[c].type == READSTAT_TYPE_STRING ? readstat_variable_get_storage_width(variables[c]) : 0;
        widths.push_back(width);
        layout.push_back({columns_[c].type, width});
        ok = ok && columns_[c].type != READSTAT_TYPE_STRING_REF;  // long texts are ReadStat's alone
      }
    }
    readstat_writer_free(writer);
    return ok;
  }

  // What a part's cells depend on beside the dictionary: each column's type and kind, and a
  // kept variable's storage and clocks.
  static std::string PlanKey(const std::vector<Column>& columns) {
    std::string key;
    for (const Column& c : columns) {
      key += std::to_string(c.type) + ',' + std::to_string(static_cast<int>(c.kind)) + ',' + (c.number ? '1' : '0');
      if (c.source)
        key += ',' + std::to_string(static_cast<int>(c.kept.storage)) + ',' + std::to_string(c.kept.width) + ',' +
               std::to_string(static_cast<int>(c.kept.source_clock)) + ',' + std::to_string(static_cast<int>(c.kept.clock));
      key += ';';
    }
    return key;
  }

  // The plan as the rows so far have it, settled on the table's state, which is then put back
  // as it was; and the threads that make parts with it.
  void StartEarlyParts() {
    early_tried_ = true;
    if (!positional_ || (format_ != Format::kSav && !(format_ == Format::kDta && DtaRows::kLeastByteFirst)) ||
        workers_ == 0 || part_ || !error_.empty() || UsableProcessors() < workers_ + 1 + kEarlyThreads + 1)
      return;
    std::vector<Column> columns = columns_;
    std::vector<std::string> notes = notes_;
    KeptNotes kept_notes = kept_notes_;
    std::string file_label = file_label_, error = error_;
    std::deque<std::string> file_notes = kept_file_notes_;
    std::string dictionary;
    std::vector<std::size_t> widths;
    std::vector<DtaRows::Variable> layout;
    const bool planned = Dictionary(true, dictionary, widths, layout);
    early_columns_ = std::move(columns_);
    columns_ = std::move(columns);
    notes_ = std::move(notes);
    kept_notes_ = std::move(kept_notes);
    file_label_ = std::move(file_label);
    error_ = std::move(error);
    kept_file_notes_ = std::move(file_notes);
    if (!planned) return;
    early_dictionary_ = std::move(dictionary);
    // The parts go after the room the dictionary takes: as long for one row as for all.
    const std::uint64_t room = early_dictionary_.size();
    early_ = std::make_unique<EarlyParts>(
        kEarlyThreads,
        [this, widths, layout](std::uint64_t start, long first, long count, std::string& bytes) {
          std::string why;
          return format_ == Format::kDta
                     ? WritePart<DtaRows, DtaCells>(early_columns_, start, first, count, false, layout, bytes, why)
                     : WritePart<SavRows, SavCells>(early_columns_, start, first, count, false, widths, bytes, why);
        },
        [this, room](std::uint64_t at, const std::string& bytes) { return positional_->WriteAt(room + at, bytes); });
  }

  // After a piece: the parts whose rows are all in the scratch file may be made early.
  void NoteEarlyParts() {
    if (!early_tried_ && rows_ >= kEarlyAfter) StartEarlyParts();
    if (!early_) return;
    const std::uint64_t in_file = spool_.in_file();
    const std::size_t before = early_complete_;
    while (early_complete_ + 1 < part_starts_.size() && part_starts_[early_complete_ + 1] <= in_file) ++early_complete_;
    if (early_complete_ > before) early_->Ready(part_starts_, part_rows_, early_complete_);
  }

  // The early parts that stand: all of them where the plan settled now is the one they were
  // made with, and `dictionary` (ReadStat's, as it will be written) then written before them,
  // the stream going on after them; else none, and the file emptied of them. `may_keep`: the
  // file's rows are written in parts, after which the early ones may stand.
  std::size_t KeepEarlyParts(const std::string& dictionary, std::ostream& out, bool may_keep = true) {
    if (!early_) return 0;
    const std::size_t early = early_->Stop();
    const std::uint64_t bytes = early_->bytes();
    early_.reset();
    std::string settled, mended = dictionary;
    std::vector<std::size_t> widths;
    std::vector<DtaRows::Variable> layout;
    if (format_ == Format::kSav) MendSavDictionary(mended);
    if (may_keep && early > 0 && Dictionary(false, settled, widths, layout) && settled == early_dictionary_ &&
        PlanKey(columns_) == PlanKey(early_columns_) && mended.size() == early_dictionary_.size() &&
        positional_->WriteAt(0, mended) && positional_->Resume(mended.size() + bytes))
      return early;
    // The file as if no part had been made early.
    if (!positional_->Restart()) out.setstate(std::ios::badbit);
    return 0;
  }

  // The row about to be spooled at `at` in the scratch file, and the part it begins, if any.
  void NotePart(std::uint64_t at) {
    if (!part_starts_.empty() && rows_ - part_rows_.back() < kPartRows && at - part_starts_.back() < kPartBytes)
      return;
    part_starts_.push_back(at);
    part_rows_.push_back(rows_);
  }

  Format format_;
  const unsigned workers_;  // the threads that write parts of the rows, 0 for none
  const bool part_;
  MemorySpool memory_;                     // a part's rows
  std::vector<std::uint64_t> piece_rows_;  // where each row begins in memory_
  std::vector<char> row_bytes_;            // a row's cells as they are spooled
  std::vector<std::uint64_t> part_starts_;  // where each part's first row begins in the scratch file
  std::vector<long> part_rows_;             // and which row that is
  RowSpool spool_;
  std::vector<Column> columns_;
  long rows_ = 0;
  KeptNotes kept_notes_;
  std::vector<readstat_string_ref_t*> refs_;  // Stata's long texts, in the order of the cells
  std::size_t next_ref_ = 0;
  std::string renamed_;  // the note on the names the target refused
  std::string file_label_;
  std::deque<std::string> kept_file_notes_;  // ReadStat keeps pointers to them
  PositionalOutput* positional_ = nullptr;  // the file's own, for the parts made early
  bool early_tried_ = false;
  std::vector<Column> early_columns_;  // the plan the early parts are made with
  std::string early_dictionary_;       // and its dictionary, as ReadStat writes it
  std::size_t early_complete_ = 0;     // the parts whose rows are all in the scratch file
  // Last: its threads read the scratch file and the plan, and end before them.
  std::unique_ptr<EarlyParts> early_;
};

}  // namespace

std::unique_ptr<BinaryTable> MakeStatTable(Format format, unsigned workers) {
  return std::make_unique<StatTable>(format, workers);
}

std::unique_ptr<BinaryTable> MakeStatTablePart(Format format) { return std::make_unique<StatTable>(format, 0, true); }

}  // namespace quillon::batch
