/*
 * Scores one piece of a table's rows at a time with a scorer of its own, so that pieces can be
 * scored apart from each other. The constructors feed it the header, or the variables' names in
 * its place, and throw away what that writes; each call of Score then sends the output into the
 * piece it is given. The functions at the end pack a scorer's setup and a piece's result into
 * bytes and read them back, each reader taking the fields in the order its writer put them.
 */
#include "io/piece_scorer.h"

#include <cstdint>
#include <exception>

#include "io/stat_cell_rows.h"

namespace quillon::batch {

std::streamsize PieceText::xsputn(const char* s, std::streamsize n) {
  target_->append(s, static_cast<std::size_t>(n));
  return n;
}

// Single characters come here. Even for end-of-file the answer is not eof, which the stream would
// take for a failed write.
PieceText::int_type PieceText::overflow(int_type ch) {
  if (!traits_type::eq_int_type(ch, traits_type::eof())) target_->push_back(traits_type::to_char_type(ch));
  return traits_type::not_eof(ch);
}

PieceScorer::PieceScorer(const Options& options, const std::string& input_name, char delimiter, Encoding encoding,
                         const std::string& header)
    : out_(&output_), scorer_(out_, nullptr, options, errors_, input_name), reader_(delimiter) {
  scorer_.encoding_ = encoding;
  scorer_.WriteAsPart();
  std::string discarded;  // the header row, which the table's own scorer writes
  output_.SetTarget(&discarded);
  scorer_.SetChunkIsAscii(IsAscii(header));
  reader_.Feed(header, scorer_);
  // Flushed while the target is still `discarded`, so that no header row slips into the first
  // piece. That string ends with the constructor; Score sets another target before it writes.
  scorer_.FlushRows();
}

PieceScorer::PieceScorer(const Options& options, const std::string& input_name,
                         const std::vector<StatVariable>& variables, const StatFileInfo& info)
    : out_(&output_), scorer_(out_, nullptr, options, errors_, input_name), reader_(','), stat_(true) {
  scorer_.WriteAsPart();
  std::string discarded;
  output_.SetTarget(&discarded);
  scorer_.SetFileInfo(info);
  scorer_.SetVariables(variables);
  scorer_.SetChunkIsAscii(false);
  // The names take the place of a header row, ended like any other row. The constructor sets the
  // chunk as not ASCII, and Score does not set it again for such files.
  for (const StatVariable& v : variables) scorer_.OnField(v.name);
  scorer_.OnRowEnd();
  scorer_.FlushRows();
}

// May be called for piece after piece: the output is cleared, the scorer restarted at the piece's
// first row, and the errors emptied at the end. An exception becomes a failed piece and does not
// leave this function.
void PieceScorer::Score(RowPiece& piece, const StatCellMaker* maker) {
  piece.output.clear();
  output_.SetTarget(&piece.output);
  try {
    scorer_.Restart(piece.rows_before);
    if (stat_) {
      std::size_t at = 0;
      const bool valid_values = maker && maker->MakesValidUtf8();
      for (;;) {
        // Asked before Get, which moves `at` on to the next row. The loop ends when Get has no
        // more rows or the scorer has failed.
        const bool valid = valid_values && StatCellRows::HoldsValues(piece.text, at);
        if (scorer_.failed() ||
            !StatCellRows::Get(piece.text, at, cells_, texts_, maker, values_, scorer_.NumberTextsWanted()))
          break;
        if (valid) scorer_.SetRowIsValidUtf8();
        for (const StatCell& cell : cells_) scorer_.OnCell(cell);
        scorer_.OnRowEnd();
      }
    } else {
      scorer_.SetChunkIsAscii(IsAscii(piece.text));
      reader_.Feed(piece.text, scorer_);
    }
    scorer_.FlushRows();
    scorer_.TakePiece(piece.piece);
  } catch (const std::exception& e) {
    // A failure already told keeps its own message.
    if (!scorer_.failed()) scorer_.Fail(e.what());
  }
  piece.failed = scorer_.failed();
  piece.errors = errors_.str();
  errors_.str({});
  piece.counts = scorer_.counts();
}

// The bytes between cores: numbers as eight bytes, least significant first, and texts after
// their length, so that any byte may be in them.
namespace {

// Shifted as unsigned, so that negative numbers are well defined too: 258 gives the bytes 2, 1 and
// six zeros, and -1 gives eight of 255.
void PutNumber(std::string& out, std::int64_t n) {
  auto u = static_cast<std::uint64_t>(n);
  for (int i = 0; i < 8; ++i, u >>= 8) out.push_back(static_cast<char>(u & 0xff));
}

void PutText(std::string& out, std::string_view text) {
  PutNumber(out, static_cast<std::int64_t>(text.size()));
  out.append(text);
}

// Reads from the front and drops what it has read. Texts are views into the bytes given, which
// must outlive them.
class Bytes {
 public:
  explicit Bytes(std::string_view bytes) : rest_(bytes) {}
  bool Number(std::int64_t& n) {
    if (rest_.size() < 8) return false;
    std::uint64_t u = 0;
    for (int i = 7; i >= 0; --i) u = (u << 8) | static_cast<unsigned char>(rest_[static_cast<std::size_t>(i)]);
    rest_.remove_prefix(8);
    n = static_cast<std::int64_t>(u);
    return true;
  }
  bool Text(std::string_view& text) {
    std::int64_t size = 0;
    // A failed read may already have used up the length, so a false answer must end the reading.
    if (!Number(size) || size < 0 || static_cast<std::uint64_t>(size) > rest_.size()) return false;
    text = rest_.substr(0, static_cast<std::size_t>(size));
    rest_.remove_prefix(static_cast<std::size_t>(size));
    return true;
  }
  bool empty() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

constexpr std::int64_t kSetupMark = 0x5155494c4c4f4e31;   // what the bytes are, and of which form
constexpr std::int64_t kResultMark = 0x5155494c4c4f4e52;

}  // namespace

std::string PieceScorer::Setup(char delimiter, Encoding encoding, std::string_view header) {
  std::string out;
  PutNumber(out, kSetupMark);
  // Through unsigned char, so that a delimiter above 127 does not turn negative; FromSetup takes 0
  // to 255.
  PutNumber(out, static_cast<unsigned char>(delimiter));
  PutNumber(out, static_cast<std::int64_t>(encoding));
  PutText(out, header);
  return out;
}

std::unique_ptr<PieceScorer> PieceScorer::FromSetup(const Options& options, const std::string& input_name,
                                                    std::string_view setup) {
  Bytes in(setup);
  std::int64_t mark = 0, delimiter = 0, encoding = 0;
  std::string_view header;
  // Each field is read only if those before it held, and bytes left over are refused as well. The
  // encoding is checked against kLatin1, so one numbered after it would be refused here.
  if (!in.Number(mark) || mark != kSetupMark || !in.Number(delimiter) || delimiter < 0 || delimiter > 255 ||
      !in.Number(encoding) || encoding < 0 || encoding > static_cast<std::int64_t>(Encoding::kLatin1) ||
      !in.Text(header) || !in.empty())
    return nullptr;
  return std::make_unique<PieceScorer>(options, input_name, static_cast<char>(delimiter),
                                       static_cast<Encoding>(encoding), std::string(header));
}

// Carries the failure, errors, counts and repaired names. The piece's output is not among them and
// must travel by another way.
std::string PieceScorer::Result(const RowPiece& piece) const {
  std::string out;
  PutNumber(out, kResultMark);
  PutNumber(out, piece.failed ? 1 : 0);
  PutText(out, piece.errors);
  PutNumber(out, piece.counts.rows);
  PutNumber(out, piece.counts.refused);
  PutText(out, piece.counts.first_refusal);
  PutNumber(out, static_cast<std::int64_t>(repaired().size()));
  for (const std::string& name : repaired()) PutText(out, name);
  return out;
}

bool PieceScorer::ReadResult(std::string_view bytes, RowPiece& piece, std::set<std::string>& repaired) {
  Bytes in(bytes);
  std::int64_t mark = 0, failed = 0, rows = 0, refused = 0, names = 0;
  std::string_view errors, first_refusal;
  if (!in.Number(mark) || mark != kResultMark || !in.Number(failed) || !in.Text(errors) || !in.Number(rows) ||
      !in.Number(refused) || !in.Text(first_refusal) || !in.Number(names) || names < 0)
    return false;
  // Read into locals first, so that on false neither `piece` nor `repaired` has changed. A count
  // of names larger than the bytes hold ends at the first name that cannot be read.
  std::set<std::string> read;
  for (std::int64_t i = 0; i < names; ++i) {
    std::string_view name;
    if (!in.Text(name)) return false;
    read.emplace(name);
  }
  if (!in.empty()) return false;
  piece.failed = failed != 0;
  piece.errors.assign(errors);
  piece.counts.rows = static_cast<long>(rows);
  piece.counts.refused = static_cast<long>(refused);
  piece.counts.first_refusal.assign(first_refusal);
  // Adds to the names already there, so one set can gather those of many pieces.
  repaired.merge(read);
  return true;
}

}  // namespace quillon::batch
