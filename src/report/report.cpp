#include "report/report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/threads.h"
#include "platform/platform.h"
#include "reader/list_stream.h"
#include "report/format_writer.h"
#include "report/piece_writer.h"
#include "report/report_file.h"
#include "report/report_model.h"

namespace trevik {

namespace {

// Entries reported per batch. Their lines are read in file order, which
// turns a seek per entry into a mostly sequential read of the list, and
// held until the batch is written: at most 249 characters each.
constexpr std::size_t BATCH_ENTRIES = 1 << 20;

// A run of the model's entries with their lines, read in file order.
class LineBatch {
 public:
  // Reads the lines of up to BATCH_ENTRIES entries from `first`; returns
  // the entry behind the batch.
  std::size_t read(const ReportModel& model, std::size_t first, LineAtOffsetReader& list, char* line) {
    const std::size_t end = std::min(model.items.size(), first + BATCH_ENTRIES);
    order_.clear();
    for (std::size_t i = first; i < end; ++i) {
      order_.push_back({model.offsets[i], static_cast<std::uint32_t>(i - first)});
    }
    std::sort(order_.begin(), order_.end());
    starts_.assign(end - first, UNREADABLE);
    lengths_.assign(end - first, 0);
    text_.clear();
    for (std::size_t i = 0; i < order_.size(); ++i) {
      const auto [offset, index] = order_[i];
      if (i > 0 && order_[i - 1].first == offset) {
        starts_[index] = starts_[order_[i - 1].second];
        lengths_[index] = lengths_[order_[i - 1].second];
      } else if (list.read_line_at(offset, line)) {
        starts_[index] = text_.size();
        lengths_[index] = std::strlen(line);
        text_.append(line, lengths_[index]);
      }
    }
    return end;
  }

  /// The line of the batch's `index`th entry; false when it could not be read.
  bool line(std::size_t index, std::string_view& line) const {
    if (starts_[index] == UNREADABLE) {
      return false;
    }
    line = std::string_view(text_).substr(starts_[index], lengths_[index]);
    return true;
  }

 private:
  static constexpr std::size_t UNREADABLE = ~std::size_t{0};
  std::vector<std::pair<std::int64_t, std::uint32_t>> order_;
  std::vector<std::size_t> starts_;
  std::vector<std::size_t> lengths_;
  std::string text_;
};

// Runs `work(share, begin, end)` for each share of `count` items, each on a
// thread of its own but the first, which runs here; a share that gets no
// thread runs here too. Raises what a share raised, once all have ended.
template <typename Work>
void in_shares(platform::System& system, std::size_t count, unsigned threads, Work&& work) {
  std::vector<std::unique_ptr<HelperThread>> helpers;
  for (unsigned share = 1; share < threads; ++share) {
    helpers.push_back(std::make_unique<HelperThread>(
        system, [&work, share, count, threads] { work(share, share * count / threads, (share + 1) * count / threads); },
        IfNoThread::run_here));
  }
  work(0u, std::size_t{0}, count / threads);
  for (const std::unique_ptr<HelperThread>& helper : helpers) {
    helper->join();
  }
}

// Each reported entry's area, role and line position, and its size where
// the format shows it, in report order.
void walk_results(const ReportInput& report, ReportModel& model, bool sizes) {
  const EntryList& results = report.results;
  const std::size_t count = static_cast<std::size_t>(results.count > 0 ? results.count : 0);
  model.items.resize(count);
  model.offsets.resize(count);
  model.keys.resize(count);
  if (sizes) {
    model.sizes.resize(count);
  }
  auto take = [&model, sizes](std::size_t index, const FileEntry* entry) {
    model.items[index] = {entry->area_index, entry->group_count != 0};
    model.offsets[index] = entry->line_offset;
    model.keys[index] = packed_key(entry->key, entry->key_length);
    if (sizes) {
      model.sizes[index] = entry->size;
    }
  };
  // With the order at hand, the entries are taken in shares on every
  // thread the run uses, each fetched a few places ahead.
  if (report.order.size() == count) {
    const unsigned threads = count >= ENTRIES_WORTH_A_THREAD ? threads_to_use(report.system) : 1;
    in_shares(report.system, count, threads, [&report, &take](unsigned, std::size_t begin, std::size_t end) {
      constexpr std::size_t AHEAD = 16;
      for (std::size_t i = begin; i < end; ++i) {
        if (i + AHEAD < end) {
          // The fields read lie in one aligned 16 bytes of the entry, so in
          // one cache line.
          __builtin_prefetch(&report.order[i + AHEAD]->line_offset);
        }
        take(i, report.order[i]);
      }
    });
    return;
  }
  // Else along the links.
  std::size_t index = 0;
  for (const FileEntry* entry = results.head; entry != nullptr && index < count; entry = entry->next) {
    take(index++, entry);
  }
}

// Line feeds counted per stretch of the image, so that the line number of
// any offset takes a count within one stretch.
constexpr std::size_t LINE_COUNT_STRETCH = 256;

// Each entry's line number: one more than the line feeds before its line.
// From the image, by the counts of its stretches; else by reading the
// list once in file order.
void number_lines(const ReportInput& report, ReportModel& model) {
  const std::size_t count = model.items.size();
  model.line_numbers.resize(count);
  if (const ListImage& image = model.image; image.data != nullptr) {
    // Counted on every thread: a large list's pages come in as they are
    // first touched, and that waiting is shared as well.
    const std::size_t stretches = image.size / LINE_COUNT_STRETCH + 1;
    const unsigned threads = image.size >= BYTES_WORTH_A_THREAD ? threads_to_use(report.system) : 1;
    LargeVector<std::int64_t> before(stretches, 0, model.line_numbers.get_allocator());
    std::vector<std::int64_t> share_lines(threads, 0);  // counted by each share
    in_shares(report.system, stretches, threads, [&](unsigned share, std::size_t begin, std::size_t end) {
      std::int64_t lines = 0;
      for (std::size_t k = begin; k < end; ++k) {
        before[k] = lines;
        const char* from = image.data + k * LINE_COUNT_STRETCH;
        const char* to = image.data + std::min(image.size, (k + 1) * LINE_COUNT_STRETCH);
        lines += std::count(from, to, '\n');
      }
      share_lines[share] = lines;
    });
    // Each share counted from its own start: the lines of the shares
    // before it are added.
    std::int64_t lines_before = 0;
    for (unsigned share = 0; share < threads; ++share) {
      for (std::size_t k = share * stretches / threads; k < (share + 1) * stretches / threads; ++k) {
        before[k] += lines_before;
      }
      lines_before += share_lines[share];
    }
    in_shares(report.system, count, count >= ENTRIES_WORTH_A_THREAD ? threads : 1,
              [&](unsigned, std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i) {
                  const auto offset = static_cast<std::size_t>(
                      std::clamp<std::int64_t>(model.offsets[i], 0, static_cast<std::int64_t>(image.size)));
                  const std::size_t k = offset / LINE_COUNT_STRETCH;
                  model.line_numbers[i] =
                      before[k] + std::count(image.data + k * LINE_COUNT_STRETCH, image.data + offset, '\n') + 1;
                }
              });
    return;
  }
  std::vector<std::pair<std::int64_t, std::size_t>> order(count);
  for (std::size_t i = 0; i < count; ++i) {
    order[i] = {model.offsets[i], i};
  }
  std::sort(order.begin(), order.end());
  std::vector<char> chunk(std::size_t{1} << 20);
  std::int64_t at = 0;  // of chunk[0]
  std::size_t got = 0;
  std::int64_t lines = 0;  // before chunk[0]
  std::size_t next = 0;
  bool failed = false;
  while (next < count) {
    failed = !report.list.read_at(at, chunk.data(), chunk.size(), got);
    if (failed || got == 0) {
      break;
    }
    const std::int64_t end = at + static_cast<std::int64_t>(got);
    std::size_t counted = 0;  // of this chunk, into `lines`
    for (; next < count && order[next].first < end; ++next) {
      const auto upto = static_cast<std::size_t>(std::max<std::int64_t>(order[next].first - at, 0));
      if (upto > counted) {
        lines += std::count(chunk.data() + counted, chunk.data() + upto, '\n');
        counted = upto;
      }
      model.line_numbers[order[next].second] = lines + 1;
    }
    lines += std::count(chunk.data() + counted, chunk.data() + got, '\n');
    at = end;
  }
  if (failed) {
    raise_phase_error(ErrorCode::read);
  }
  // Lines beyond the list's end cannot be read back either: the groups
  // section ends at the first of them.
  for (; next < count; ++next) {
    model.line_numbers[order[next].second] = lines + 1;
  }
}

std::size_t reported_entries(const ReportInput& report) {
  return static_cast<std::size_t>(report.results.count > 0 ? report.results.count : 0);
}

// Maps or reads the list's image, then walks the results. A mapping costs neither memory of its own nor a copy,
// whatever the list's size. Where the list cannot be mapped, it is read when it fits the limit.
void gather(const ReportInput& report, ReportModel& model, const FormatWriter::Needs& needs) {
  if (!(report.tuning.map && map_list_image(report.list, model.image))) {
    try {
      read_list_image(report.system, report.list, model.image,
                      list_image_limit(reported_entries(report), report.tuning));
    } catch (const std::bad_alloc&) {
      // The image only saves time: without it the list is read in pieces,
      // and that reading reports what goes wrong.
      model.image = ListImage{};
    }
  }
  // Sizes read from the list are checked against it as well.
  walk_results(report, model, needs.sizes || report.settings.size_column != 0);
  if (needs.line_numbers) {
    number_lines(report, model);
  }
}

// The groups, then what follows them. `check_writes` makes a failed write
// an ErrorCode::write where the format tests it, as the file variant wants.
void write_sections(Writer& out, bool check_writes, FormatWriter& format, const ReportInput& report,
                    const ReportModel& model, LineAtOffsetReader& list, char* line) {
  format.begin(out, model, check_writes);
  SectionWriter section(out, check_writes);
  if (list.in_memory()) {
    // From memory the lines can be read in any order.
    const std::size_t many = report.tuning.many_threads;
    const unsigned threads = many > 0 && model.items.size() >= many ? threads_to_use(report.system) : 1;
    write_pieces(section, model, format, report.text_mode, report.list, report.tuning.piece_entries, list, threads,
                 report.system);
  } else {
    std::string text;
    std::int32_t group = 1;
    LineBatch batch;
    for (std::size_t first = 0; first < model.items.size();) {
      const std::size_t end = batch.read(model, first, list, line);
      for (std::size_t index = first; index < end; ++index) {
        std::string_view item_line;
        if (!batch.line(index - first, item_line) || !line_gives_entry(model, index, item_line)) {
          format.before_line(text, model, report_entry(model, index, std::string_view(), group));
          section.write(text);
          raise_phase_error(ErrorCode::read);
        }
        format.entry(text, model, report_entry(model, index, item_line, group));
        group += model.items[index].leader ? 1 : 0;
        section.spill(text);
      }
      first = end;
    }
    section.write(text);
  }
  list.close();
  format.end(out, model, check_writes);
}

std::unique_ptr<char[]> new_line_buffer() {
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[LINE_BUFFER_SIZE]);
  if (buffer == nullptr) {
    raise_phase_error(ErrorCode::no_memory);
  }
  return buffer;
}

// The report's lines, from the list's image where it can be taken, in
// `format` to `out`; `check_writes` as write_sections takes it.
void write_through(Writer& out, bool check_writes, FormatWriter& format, const ReportInput& report, char* line) {
  ReportModel model(report.system, report.areas, report.settings, report.counts, report.program_name);
  gather(report, model, format.needs());
  LineAtOffsetReader list(report.text_mode);
  if (!list.open(report.list, &model.image)) {
    raise_phase_error(ErrorCode::no_memory);
  }
  write_sections(out, check_writes, format, report, model, list, line);
  // A failed final flush loses lines: the report fails then.
  if (!out.flush()) {
    raise_phase_error(ErrorCode::write);
  }
}

// Into the report file, which is put in place only when the report is
// whole; its writes are checked.
void write_into(ReportFile& file, FormatWriter& format, const ReportInput& report, char* line) {
  // The run refused this name before the load; checked again, as either
  // file may have been replaced by a link since.
  if (report.system.same_file(report.settings.output_file, report.settings.list_file)) {
    raise_phase_error(ErrorCode::create_output);
  }
  StreamWriter out(file.open());
  write_through(out, true, format, report, line);
  file.commit();
}

// A report file of the run's own, when the caller prepared none.
void prepare_own(ReportFile& own, ReportFile*& file, const ReportInput& report, const FormatWriter& format) {
  if (file == nullptr) {
    own.prepare(report.settings.output_file, format.binary());
    file = &own;
  }
}

}  // namespace

PhaseOutcome write_document(const ReportInput& report, const Console& console, Writer& document_out, ReportFile* file) {
  return {with_recovery_point(
      console,
      [&] {
        std::unique_ptr<char[]> line = new_line_buffer();
        const std::unique_ptr<FormatWriter> format = make_format_writer(report.settings.format);
        if (!report.settings.output_file.empty()) {
          ReportFile own(report.system);
          prepare_own(own, file, report, *format);
          write_into(*file, *format, report, line.get());
          return;
        }
        if (format->binary()) {
          document_out.set_binary();
        }
        write_through(document_out, true, *format, report, line.get());
      },
      [] {})};
}

std::size_t list_image_limit(std::size_t entries, const ReportTuning& tuning) {
  // A read image costs as much memory as the list: a list of a few entries
  // among huge lines is read in pieces instead.
  const std::size_t for_entries = tuning.per_entry * entries;
  return std::min(LIST_IMAGE_MAX_SIZE, std::max(tuning.floor, for_entries));
}

PhaseOutcome print_report(const ReportInput& report, const Console& console) {
  // The screen's writes go unchecked, but for the last flush.
  return {with_recovery_point(
      console,
      [&] {
        std::unique_ptr<char[]> line = new_line_buffer();
        const std::unique_ptr<FormatWriter> format = make_format_writer(ReportFormat::text);
        write_through(console.out, false, *format, report, line.get());
      },
      [] {})};
}

PhaseOutcome write_report_file(const ReportInput& report, const Console& console, ReportFile* file) {
  return {with_recovery_point(
      console,
      [&] {
        std::unique_ptr<char[]> line = new_line_buffer();
        const std::unique_ptr<FormatWriter> format = make_format_writer(ReportFormat::text);
        ReportFile own(report.system);
        prepare_own(own, file, report, *format);
        write_into(*file, *format, report, line.get());
      },
      [] {})};
}

}  // namespace trevik
