#include "app/run.h"

#include <memory>

#include "app/program.h"
#include "base/errors.h"
#include "options/settings.h"
#include "platform/platform.h"
#include "reader/area_table.h"
#include "reader/entry_list.h"
#include "reader/ignore_list.h"
#include "reader/load_pass.h"
#include "report/format_writer.h"
#include "report/report.h"
#include "report/report_file.h"

namespace trevik {

namespace {

void print_banner(Writer& out, const Flavour& flavour) {
  out.print("%s V%s  Finds probable duplicates in BBS file lists.\n\n", flavour.banner_name, PROGRAM_VERSION);
}

// The files the options name, before the list is read, so that a name
// that cannot be used costs no search. Returns the status to end with, or
// none. The ignore list is filled; the report file is made, to replace the
// old report only once it is whole.
ErrorCode prepare_files(platform::System& system, const Settings& settings, const Console& console,
                        ReportFile& report_file, IgnoreList& ignore) {
  // A report over the list would destroy it: refused also when there would
  // be no dupes to report.
  if (!settings.output_file.empty() && system.same_file(settings.output_file, settings.list_file)) {
    report_error(console, ErrorCode::create_output);
    return ErrorCode::create_output;
  }
  if (!settings.output_file.empty()) {
    const bool binary = make_format_writer(settings.format)->binary();
    const ErrorCode prepared = with_recovery_point(
        console, [&] { report_file.prepare(settings.output_file, binary); }, [] {});
    if (prepared != ErrorCode::none) {
      return prepared;
    }
  }
  return with_recovery_point(
      console,
      [&] {
        if (std::string failed; !read_ignore_files(system, settings.ignore_files, ignore, failed)) {
          raise_phase_error(ErrorCode::open, "cannot read the ignore file \"" + failed + "\".\n");
        }
      },
      [] {});
}

// The report of what the search found, or the document; a document is
// written also without dupes, so that a script never reads an earlier run's.
PhaseOutcome write_results(const ReportInput& report, const Console& console, Writer& document_out,
                           ReportFile& report_file) {
  const Settings& settings = report.settings;
  const bool document = settings.format != ReportFormat::text;
  const std::int32_t dupes = report.counts.dupe_count;
  if (dupes == 0) {
    console.out.write("no dupes found.\n");
    return document ? write_document(report, console, document_out, &report_file) : PhaseOutcome{};
  }
  if (!settings.output_file.empty()) {
    console.out.print("%ld dupes found.\n", static_cast<long>(dupes));
    return document ? write_document(report, console, document_out, &report_file)
                    : write_report_file(report, console, &report_file);
  }
  return document ? write_document(report, console, document_out) : print_report(report, console);
}

// The phases after the options, on `console`; `document_out` is where a
// document without an output file goes.
int run_phases(platform::System& system, const Settings& settings, const Flavour& flavour, const Console& console,
               Writer& document_out, SearchPhase search) {
  Writer& out = console.out;
  // The list is opened once, for the load and the report: a list renamed
  // over or removed meanwhile is still the one that was read. A list that
  // cannot be opened is reported where the load begins.
  const std::unique_ptr<platform::ReadableFile> list = system.open_readable(settings.list_file);
  ReportFile report_file(system);
  auto ignore = std::make_unique<IgnoreList>();
  if (const ErrorCode error = prepare_files(system, settings, console, report_file, *ignore);
      error != ErrorCode::none) {
    return exit_status(error);
  }

  // The run's records: the pool the entries live in (declared first, so
  // that it goes last), the areas, and the two lists.
  EntryPool pool(system);
  AreaTable area_table;
  EntryList candidates;
  EntryList results;

  const LoadResult loaded = load_file_list(candidates, pool, area_table, settings, flavour.text_mode, console, system,
                                           list.get(), {}, ignore->empty() ? nullptr : ignore.get());
  ignore.reset();  // the names go with the load: the search asks the tags
  if (!loaded.ok()) {
    return exit_status(loaded.error);
  }
  out.print("Found %ld files, %ld skipped and %d area tags.\n", static_cast<long>(loaded.file_count),
            static_cast<long>(loaded.skipped_count), area_table.area_count);
  out.write("Press ^C to abort!\n\n");
  out.flush();  // the user must see how to stop a long search

  const SearchContext context{
      pool,    area_table, loaded.file_count,      settings.max_size_difference,
      console, system,     settings.show_progress, loaded.ignored.empty() ? nullptr : &loaded.ignored};
  const SearchResult found = search(candidates, results, context);
  if (!found.ok()) {
    return exit_status(found.error);
  }
  const ReportInput report{
      results,           found.order, area_table, settings, {loaded.file_count, loaded.skipped_count, found.dupe_count},
      flavour.text_mode, system,      *list,      {},       flavour.program_name};
  const PhaseOutcome reported = write_results(report, console, document_out, report_file);
  out.write("freeing memory..\n");
  clear_entry_list(pool, results);
  out.flush();
  // A report that failed must not end the run as a success.
  return exit_status(reported.error);
}

}  // namespace

int run(platform::System& system, int argc, const char* const* argv, const Flavour& flavour, const Console& console,
        SearchPhase search) {
  Writer& out = console.out;
  if (argc < 2) {
    print_banner(out, flavour);
    print_usage(out, flavour);
    return exit_status(ErrorCode::bad_parameter);  // the status of every stop by the options
  }
  // The options are read before the banner is printed, since they decide
  // where it goes, and --version leaves it out: what they print is held
  // until then. They touch nothing else.
  Settings settings;
  StringWriter held_out;
  StringWriter held_err;
  const OptionsOutcome parsed = parse_options(argc, argv, settings, flavour, Console{held_out, held_err}, system);
  // A document without an output file is all that standard output holds:
  // the rest goes to standard error.
  const bool document_out = !parsed.stop && settings.format != ReportFormat::text && settings.output_file.empty();
  const Console routed = document_out ? Console{console.err, console.err, console.err_is_terminal} : console;
  if (parsed.banner) {
    print_banner(routed.out, flavour);
  }
  platform::break_requested = 0;
  if (!system.install_break_handler()) {
    // Fatal: the run ends here, before it has begun.
    report_error(routed, ErrorCode::no_break_handler);
    return exit_status(ErrorCode::no_break_handler);
  }
  if (parsed.stop) {
    out.write(held_out.text());
    out.flush();
    console.err.write(held_err.text());
    console.err.flush();
    return exit_status(parsed.error);
  }
  return run_phases(system, settings, flavour, routed, out, search);
}

int run(platform::System& system, const std::vector<std::string>& arguments, const Flavour& flavour,
        const Console& console) {
  std::vector<const char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) {
    argv.push_back(argument.c_str());
  }
  argv.push_back(nullptr);
  return run(system, static_cast<int>(arguments.size()), argv.data(), flavour, console);
}

int run_program(platform::System& system, int argc, char** argv, const Flavour& flavour) {
  platform::ConsoleStream& out = system.standard_stream(platform::StandardStream::output);
  platform::ConsoleStream& err = system.standard_stream(platform::StandardStream::error);
  StreamWriter out_writer(out);
  StreamWriter err_writer(err);
  // On Windows the names in any script: the wide command line, as UTF-8.
  return run(system, system.program_arguments(argc, argv), flavour,
             Console{out_writer, err_writer, out.is_terminal(), err.is_terminal()});
}

int run_program(int argc, char** argv, const Flavour& flavour) {
  return run_program(platform::real_system(), argc, argv, flavour);
}

}  // namespace trevik
