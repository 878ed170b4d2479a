/*
 * Puts one archive into a release folder and, for products and the launcher, records it in the
 * manifest. The command parses its arguments into a request, and publish() then works from checks
 * to changes: names, signing key, manifest and a trial unpacking come first, then the copy, the
 * signature and the manifest record. Size and digest are taken from the copy and flow through
 * Published into both the signature and the record. The manifest is written last, so a new record
 * refers to an archive that is already in place. Bad arguments surface as UsageError, refused
 * releases mostly as PublishError.
 */
#include "publish.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <fstream>
#include <ostream>
#include <sstream>
#include <system_error>

#include "catalog.h"
#include "launcher/catalog.h"
#include "launcher/installer/extract.h"
#include "launcher/installer/names.h"
#include "launcher/installer/resolve_entry.h"
#include "launcher/json_depth.h"
#include "launcher/json_file.h"
#include "options.h"
#include "platform/platform.h"
#include "signing.h"

namespace tavirel::release_server {

namespace installer = launcher::installer;
using Json = nlohmann::ordered_json;

namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";
constexpr std::string_view NAME_RULE =
    "1 to 64 characters: ASCII letters, digits, \".\", \"_\", \"+\" or \"-\", beginning with a letter or digit";

std::string utf8(const fs::path& path) { return platform::path_to_utf8(path); }

// Leaves the decision to the installer's own check and rewords its refusal, so that the message
// names the offending value and the rule it broke.
std::string checked_segment(const std::string& value, const std::string& what) {
  try {
    return installer::safe_segment(value, what);
  } catch (const installer::InstallerError&) {
    throw PublishError("\"" + value + "\" is not a " + what + " the launcher accepts (" + std::string(NAME_RULE) +
                       ")");
  }
}

std::int64_t parse_unix_time(const std::string& text) {
  std::int64_t value = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "-5" parses without error and is refused by the sign test; "12x" is refused because parsing
  // stops before the "x".
  if (error != std::errc() || end != text.data() + text.size() || value < 0)
    throw UsageError("--created-at needs Unix seconds (a whole number from 0), not \"" + text + "\"");
  return value;
}

Json parse_meta(const std::string& text) {
  // Depth is measured on the raw text, before a document is built from it.
  if (!launcher::json_depth_within(text))
    throw UsageError("--meta nests deeper than " + std::to_string(launcher::MAX_JSON_DEPTH) + " levels");
  // Without exceptions a syntax error yields a discarded value, so the next test covers both
  // broken text and valid JSON of another kind, such as [1].
  Json meta = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (meta.is_discarded() || !meta.is_object()) throw UsageError("--meta needs a JSON object, such as '{\"multi\": true}'");
  return meta;
}

// A folder that exists only while the archive is being tried out, removed with
// everything in it whatever happens.
class ScratchFolder {
 public:
  // Only chooses the path and clears what an earlier run with the same process id may have left
  // there; the folder itself is not created here. Process 4242 gets ".publish-check-4242-0" first,
  // and the counter keeps further objects in the same process apart.
  explicit ScratchFolder(const fs::path& parent) {
    static std::atomic<unsigned> counter{0};
    path_ = parent / platform::path_from_utf8(".publish-check-" + std::to_string(platform::current_process_id()) + "-" +
                                              std::to_string(counter++));
    (void)platform::remove_tree(path_);
  }
  ~ScratchFolder() { (void)platform::remove_tree(path_); }
  // A copy would hold the same path, and the first of the two to be destroyed would delete the
  // folder under the other.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Folders alone do not count, so an archive of empty directories is reported as holding nothing. A
// folder that cannot be opened gives false as well.
bool holds_a_file(const fs::path& folder) {
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (it->is_regular_file(error)) return true;
  return false;
}

// Unpacks the archive as the launcher would, into a scratch folder beside the
// releases, and reports what the launcher would make of it.
void try_archive(const PublishRequest& request, const Json& meta, std::vector<std::string>& warnings) {
  std::error_code error;
  if (!fs::is_regular_file(request.archive, error)) throw PublishError("cannot read the archive " + utf8(request.archive));
  // Declared before the unpacking, so its destructor removes the partial content also when one of
  // the throws below leaves the function.
  ScratchFolder scratch(request.root);
  const fs::path content = scratch.path() / "content";
  try {
    installer::_extract(request.archive, content);
  } catch (const installer::InstallerError& refused) {
    throw PublishError("the launcher would refuse this archive: " + std::string(refused.what()));
  }
  if (!holds_a_file(content)) throw PublishError("the archive holds no files");
  // Launcher and runtime archives need only unpack and hold a file; the checks below depend on a
  // product's meta.
  if (request.kind != PublishKind::product) return;

  if (launcher::catalog::kind_for(request.name, meta) == "extension") {
    // A manifest.json at the top is enough; the installer's lookup is asked only when there is
    // none. Either way an extension is done here, since the program entry below does not concern
    // it.
    if (!fs::exists(content / "manifest.json", error) && !installer::_resolve_entry(content, "manifest.json"))
      warnings.push_back("an extension product without a manifest.json cannot be loaded into Chrome");
    return;
  }
  const std::string entry = launcher::catalog::entry_for(request.name, meta);
  try {
    // An entry that is not found is only a warning and the release goes on, while one the
    // installer refuses with an exception stops it.
    if (!installer::_resolve_entry(content, entry))
      warnings.push_back(entry.empty() ? "the launcher finds no program file in this archive"
                                       : "the launcher finds no \"" + entry + "\" in this archive");
  } catch (const installer::InstallerError&) {
    throw PublishError("the entry \"" + entry + "\" leaves the product's folder");
  }
}

// The runtimes `requires` names must be names the launcher takes; a runtime not
// published yet is only worth a warning (it may come next).
void check_requires(const PublishRequest& request, const Json& meta, std::vector<std::string>& warnings) {
  // The trailing underscore is needed because "requires" is a keyword since C++20. A missing key
  // and an explicit null both mean that nothing is required.
  const auto requires_ = meta.find("requires");
  if (requires_ == meta.end() || requires_->is_null()) return;
  if (!requires_->is_array()) throw PublishError("meta \"requires\" must be an array of runtime names");
  for (const Json& item : *requires_) {
    if (!item.is_string()) throw PublishError("meta \"requires\" must be an array of runtime names");
    const std::string name = item.get<std::string>();
    // Chrome is accepted without a runtime folder, so it must be skipped before the lookup below,
    // which would otherwise warn about a missing runtime-chrome.
    if (name == "chrome") continue;
    checked_segment(name, "runtime name");
    std::error_code error;
    // Looks for the folder that folder_name gives a runtime: "demo" is expected at
    // files/runtime-demo.
    if (!fs::is_directory(request.root / "files" / platform::path_from_utf8("runtime-" + name), error))
      warnings.push_back("no runtime-" + name + " is published in this folder yet (release_server publish --runtime " +
                         name + " VERSION ARCHIVE)");
  }
}

Json read_manifest(const fs::path& file) {
  std::error_code error;
  // The first release into a folder starts from an empty list; the file itself appears only when
  // publish() writes the document.
  if (!fs::exists(file, error)) return Json{{"releases", Json::array()}};
  std::ifstream in(file, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  if (!in) throw PublishError("cannot read " + utf8(file));
  std::string text = content.str();
  // The byte order mark goes before the depth check and the parser see the text.
  if (text.starts_with(UTF8_BOM)) text.erase(0, UTF8_BOM.size());
  if (!launcher::json_depth_within(text))
    throw PublishError("manifest.json nests deeper than " + std::to_string(launcher::MAX_JSON_DEPTH) +
                       " levels; fix it first, nothing was changed");
  Json document;
  try {
    document = Json::parse(text);
  } catch (const Json::exception& broken) {
    throw PublishError("manifest.json is not valid JSON (" + std::string(broken.what()) +
                       "); fix it first, nothing was changed");
  }
  if (!document.is_object()) throw PublishError("manifest.json must hold a JSON object; nothing was changed");
  // contains() comes first because operator[] on a missing key would insert it as null. A missing
  // or null value passes, and record_release turns it into an array or object when it needs one.
  if (document.contains("releases") && !document["releases"].is_null() && !document["releases"].is_array())
    throw PublishError("\"releases\" in manifest.json must be an array; nothing was changed");
  if (document.contains("launcher") && !document["launcher"].is_null() && !document["launcher"].is_object())
    throw PublishError("\"launcher\" in manifest.json must be an object; nothing was changed");
  return document;
}

// Takes the first record of the product, the same one record_release will update, so the archive
// is judged with the meta that stays in the manifest. No record, or a record whose meta is not an
// object, gives an empty object.
Json current_meta(const Json& document, const std::string& product) {
  const auto releases = document.find("releases");
  if (releases == document.end() || !releases->is_array()) return Json::object();
  for (const Json& record : *releases) {
    // The Json() default makes a record without a product compare as null, which equals no string,
    // and a product of another type is simply unequal instead of throwing.
    if (!record.is_object() || record.value("product", Json()) != product) continue;
    const auto meta = record.find("meta");
    return meta != record.end() && meta->is_object() ? *meta : Json::object();
  }
  return Json::object();
}

// A record carries the signature of the archive it names, or none: a signature
// of an older archive must not stay beside a new one.
void set_signature(Json& record, const Published& published) {
  // Erasing a key that is not there does nothing, so an unsigned record needs no test first.
  if (published.signature.empty()) {
    record.erase("signature");
  } else {
    record["signature"] = published.signature;
  }
}

// Changes the document in memory only. Keys it does not know are left alone in an existing record,
// and an updated product keeps its position in the list.
void record_release(Json& document, const PublishRequest& request, const Published& published) {
  if (request.kind == PublishKind::launcher) {
    // operator[] adds a missing "launcher" as null, which the next line turns into an object. The
    // launcher's record receives just a version and a signature, without size, digest or time.
    Json& record = document["launcher"];
    if (!record.is_object()) record = Json::object();
    record["version"] = request.version;
    set_signature(record, published);
    return;
  }
  Json& releases = document["releases"];
  if (!releases.is_array()) releases = Json::array();
  for (Json& record : releases) {
    if (!record.is_object() || record.value("product", Json()) != request.name) continue;
    // Notes describe one release, so they do not carry over to another version;
    // meta describes the product and stays until it is given anew.
    const bool same_version = record.value("version", Json()) == request.version;
    // The old version is overwritten here, so same_version has to be worked out before this line;
    // afterwards the comparison would be true for each release.
    record["version"] = request.version;
    record["sha256"] = published.sha256;
    record["size"] = published.size;
    record["created_at"] = published.created_at;
    // Publishing 1.0 again without --notes keeps its notes; going from 1.0 to 1.1 without --notes
    // drops them.
    if (request.notes) {
      record["notes"] = *request.notes;
    } else if (!same_version) {
      record.erase("notes");
    }
    if (request.meta) record["meta"] = *request.meta;
    set_signature(record, published);
    return;
  }
  // Reached when no record names the product. The ordered JSON type keeps keys in the order they
  // are added, which is why created_at is set after the notes.
  Json record{{"product", request.name},
              {"version", request.version},
              {"sha256", published.sha256},
              {"size", published.size}};
  if (request.notes) record["notes"] = *request.notes;
  record["created_at"] = published.created_at;
  if (request.meta) record["meta"] = *request.meta;
  set_signature(record, published);
  releases.push_back(std::move(record));
}

// Copies the archive next to its final place under a hidden name (which the
// server skips) and renames it into place.
void place_archive(const fs::path& archive, const fs::path& target, Published& published) {
  // For demo-1.0.zip and process 4242 this is ".demo-1.0.zip.4242.part". It lies in the target's
  // own folder so that the rename stays within one file system and needs no second copy.
  const fs::path hidden =
      target.parent_path() / platform::path_from_utf8("." + utf8(target.filename()) + "." +
                                                      std::to_string(platform::current_process_id()) + ".part");
  std::error_code error;
  fs::copy_file(archive, hidden, fs::copy_options::overwrite_existing, error);
  if (!error) {
    // Size and digest are read from the copy rather than the source, so they describe the bytes
    // that will be served even if the source file changes meanwhile.
    published.size = fs::file_size(hidden, error);
  }
  if (error) {
    fs::remove(hidden, error);
    throw PublishError("cannot copy the archive into " + utf8(target.parent_path()));
  }
  try {
    published.sha256 = file_sha256(hidden);
  } catch (const CatalogError&) {
    fs::remove(hidden, error);
    throw PublishError("cannot read the copied archive " + utf8(hidden));
  }
  // Renaming also replaces an archive of the same name, which is how a version is published again.
  fs::rename(hidden, target, error);
  if (error) {
    fs::remove(hidden, error);
    throw PublishError("cannot move the archive into place: " + platform::error_text(error));
  }
}

// The result serves as the folder below files/ and as the product in the signature. Runtimes get a
// prefix, so runtime "demo" and product "demo" do not share a folder.
std::string folder_name(const PublishRequest& request) {
  switch (request.kind) {
    case PublishKind::launcher:
      return "launcher";
    case PublishKind::runtime:
      return "runtime-" + request.name;
    case PublishKind::product:
      break;
  }
  return request.name;
}

// A runtime's file name leaves out the folder's prefix: runtime "demo" 1.0 is stored as
// runtime-demo/1.0/demo-1.0.zip.
std::string archive_name(const PublishRequest& request) {
  if (request.kind == PublishKind::launcher) return "Tavirel-" + request.version + ".zip";
  return request.name + "-" + request.version + ".zip";
}

}  // namespace

// Options and positional arguments may be mixed in any order. Which positional arguments are
// expected depends on the two mode flags, so they are collected first and interpreted after the
// loop.
PublishRequest parse_publish_options(const std::vector<std::string>& args) {
  PublishRequest request;
  std::vector<std::string> positional;
  bool launcher = false;
  bool runtime = false;
  bool have_root = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    if (!name.starts_with("--")) {
      positional.push_back(name);
      continue;
    }
    // The mode flags are matched before the split at "=", so "--launcher=x" is not taken as the
    // flag and ends as an unknown argument.
    if (name == "--launcher") {
      launcher = true;
      continue;
    }
    if (name == "--runtime") {
      runtime = true;
      continue;
    }
    std::optional<std::string> value;
    if (const auto equals = name.find('='); equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    if (name != "--root" && name != "--notes" && name != "--meta" && name != "--created-at" && name != "--sign-key")
      throw UsageError("unknown argument \"" + args[i] + "\"");
    if (!value) {
      if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
      // Stepping i keeps the value out of the positional list, which would otherwise have one
      // entry too many.
      value = args[++i];
    }
    if (name == "--root") {
      request.root = platform::path_from_utf8(*value);
      // An empty value counts as no root, and with several --root options the last one decides.
      have_root = !value->empty();
    } else if (name == "--notes") {
      request.notes = *value;
    } else if (name == "--meta") {
      request.meta = parse_meta(*value);
    } else if (name == "--sign-key") {
      request.sign_key = platform::path_from_utf8(*value);
    } else {
      request.created_at = parse_unix_time(*value);
    }
  }
  if (launcher && runtime) throw UsageError("--launcher and --runtime exclude each other");
  request.kind = launcher ? PublishKind::launcher : runtime ? PublishKind::runtime : PublishKind::product;
  // Version and archive are the last two in each form, so counting back from wanted finds both:
  // indexes 0 and 1 for the launcher, 1 and 2 after a name.
  const std::size_t wanted = launcher ? 2 : 3;
  if (positional.size() != wanted)
    throw UsageError(launcher  ? "--launcher needs VERSION ARCHIVE"
                     : runtime ? "--runtime needs NAME VERSION ARCHIVE"
                               : "publish needs PRODUCT VERSION ARCHIVE");
  if (!launcher) request.name = positional[0];
  request.version = positional[wanted - 2];
  request.archive = platform::path_from_utf8(positional[wanted - 1]);
  // Only a product's record has these fields, so giving them for another kind is an error rather
  // than being silently dropped.
  if (request.kind != PublishKind::product && (request.notes || request.meta || request.created_at))
    throw UsageError("--notes, --meta and --created-at describe a product release only");
  if (!have_root) throw UsageError("--root is required");
  std::error_code error;
  if (!fs::is_directory(request.root, error))
    throw UsageError("--root \"" + utf8(request.root) + "\" is not a folder");
  return request;
}

// Everything that can refuse the release by its names, key, manifest or archive content runs
// before the archive is copied. Until then only folders and the scratch content are created.
Published publish(const PublishRequest& request) {
  Published published;
  if (request.kind == PublishKind::product) {
    checked_segment(request.name, "product code");
    // This name and the "runtime-" prefix belong to the folders of the other two kinds; a product
    // using them would land among their archives. The 8 is the length of "runtime-", so
    // "runtime-demo" suggests "demo".
    if (request.name == "launcher") throw PublishError("the launcher is published with --launcher VERSION ARCHIVE");
    if (request.name.starts_with("runtime-"))
      throw PublishError("shared runtimes are published with --runtime " + request.name.substr(8) +
                         " VERSION ARCHIVE");
  } else if (request.kind == PublishKind::runtime) {
    checked_segment(request.name, "runtime name");
  }
  // The full folder name is checked again because the prefix adds 8 characters: a runtime name of
  // 60 passes on its own but makes a folder name of 68, over the limit of 64.
  published.product = checked_segment(folder_name(request), "product folder name");
  checked_segment(request.version, "version");
  const std::string file_name = installer::safe_file_name(archive_name(request));

  // A key that cannot be read stops the release before anything is changed.
  const std::optional<std::string> signing_key =
      request.sign_key ? std::optional(read_private_key(*request.sign_key)) : std::nullopt;

  const fs::path files = request.root / "files";
  std::error_code error;
  fs::create_directories(files, error);
  if (error) throw PublishError("cannot create " + utf8(files) + ": " + platform::error_text(error));
  fs::path folder;
  try {
    folder = installer::safe_child(files, published.product + "/" + request.version, "폴더");
  } catch (const installer::InstallerError&) {
    throw PublishError("files/" + published.product + "/" + request.version + " leads out of " + utf8(files));
  }

  const fs::path manifest_file = request.root / "manifest.json";
  // Taken before the manifest is read and held until the function returns, so reading, changing
  // and writing the file all fall within its lifetime.
  const launcher::json_file::FileGuard guard(manifest_file);
  std::optional<Json> document;
  // Runtimes have no record in the manifest. Their document stays empty, which also skips the
  // write at the end.
  if (request.kind != PublishKind::runtime) document = read_manifest(manifest_file);

  // The archive is judged with the meta the release will have: the one given,
  // else the one the product's record keeps.
  Json meta = request.meta.value_or(Json::object());
  // A launcher request has an empty name here, but its meta goes unused: try_archive returns
  // before reading it.
  if (!request.meta && document) meta = current_meta(*document, request.name);
  // Runs before the unpacking, so a bad runtime name is reported without waiting for a large
  // archive.
  if (request.kind == PublishKind::product) check_requires(request, meta, published.warnings);
  try_archive(request, meta, published.warnings);

  // The version folder is made only once the archive has passed, so a refused release does not
  // leave an empty one behind.
  fs::create_directories(folder, error);
  if (error) throw PublishError("cannot create " + utf8(folder) + ": " + platform::error_text(error));
  // The server offers one archive per version folder; another one beside ours
  // could be the one it picks.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = utf8(it->path().filename());
    // Our own file name is allowed, so the same version can be published again. Hidden names are
    // passed over, so a ".part" file left by an interrupted copy does not block the release.
    if (!name.starts_with(".") && name != file_name)
      throw PublishError(utf8(folder) + " already holds " + name +
                         "; remove it or publish under another version");
  }

  published.file = folder / platform::path_from_utf8(file_name);
  published.created_at = request.created_at.value_or(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  // Fills in the size and digest, so it must come before the signing, which covers both.
  place_archive(request.archive, published.file, published);
  if (signing_key) {
    // The signature binds the digest to the folder name, version, file name and size. For a
    // runtime the signed product is therefore "runtime-demo", not "demo".
    published.signature = launcher::release_signature::sign(
        {published.product, request.version, file_name, static_cast<std::int64_t>(published.size), published.sha256},
        *signing_key);
  }
  // Called for unsigned releases too, with an empty signature. For a runtime this is the only
  // place the signature is stored, as it has no manifest record.
  write_signature(folder, published.signature);

  if (document) {
    record_release(*document, request, published);
    try {
      launcher::json_file::write_text(manifest_file, launcher::json_file::format(*document, 2) + "\n");
    } catch (const fs::filesystem_error& failed) {
      // The archive has already been moved by now, so the message says so. Running the same
      // command again is possible, because the file of that name is accepted and replaced.
      throw PublishError("the archive is in place, but manifest.json could not be written: " +
                         platform::error_text(failed.code()));
    }
  }
  return published;
}

// Help is looked for before parsing, so it is printed even when other arguments are wrong or
// missing. Parsing and publishing have separate try blocks: a bad command line gives status 2 with
// the usage text, a failed release gives 1 without it.
int publish_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      out << publish_usage_text();
      return 0;
    }
  }
  PublishRequest request;
  try {
    request = parse_publish_options(args);
  } catch (const UsageError& error) {
    err << "release_server publish: " << error.what() << "\n" << publish_usage_text();
    return 2;
  }
  try {
    const Published published = publish(request);
    // Warnings go to the error stream and do not change the status, which leaves the output stream
    // with the one line of result.
    for (const std::string& warning : published.warnings) err << "release_server publish: warning: " << warning << "\n";
    out << "published " << published.product << " " << request.version << ": " << utf8(published.file) << " ("
        << published.size << " bytes, sha256 " << published.sha256 << (published.signature.empty() ? "" : ", signed")
        << ")\n";
    return 0;
  } catch (const PublishError& error) {
    err << "release_server publish: " << error.what() << "\n";
  } catch (const installer::InstallerError& error) {
    // publish() rewords most installer refusals itself; the one safe_file_name may raise is not
    // wrapped there and arrives here.
    err << "release_server publish: " << error.what() << "\n";
  } catch (const fs::filesystem_error& error) {
    err << "release_server publish: " << error.what() << "\n";
  }
  return 1;
}

std::string publish_usage_text() {
  return "usage: release_server publish --root DIR PRODUCT VERSION ARCHIVE\n"
         "                              [--notes TEXT] [--meta JSON] [--created-at UNIX]\n"
         "       release_server publish --root DIR --launcher VERSION ARCHIVE\n"
         "       release_server publish --root DIR --runtime NAME VERSION ARCHIVE\n"
         "  each also with --sign-key FILE (a key of release_server keygen): the release\n"
         "  is signed, and the server hands the signature out with its download.\n"
         "  Checks the names and the archive as the launcher would, copies the archive to\n"
         "  DIR/files/{product}/{version}/ and records the release in DIR/manifest.json\n"
         "  (size, SHA-256, creation time), keeping everything else in it.\n";
}

}  // namespace tavirel::release_server
