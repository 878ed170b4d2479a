/* Proves a Windows dependency prefix works: starts Tcl and Tk from the prefix's script
 * libraries, checks libcurl's TLS backend and makes a transfer, and writes and reads back a
 * deflated zip member. Prints one line per library; exits non-zero on the first failure.
 *
 *   windows-deps-check.exe LIBDIR SCRATCHDIR
 *
 * LIBDIR holds tcl8.6/ and tk8.6/; SCRATCHDIR is an empty folder for the zip file. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <curl/curl.h>
#include <tcl.h>
#include <tk.h>
#include <zip.h>

/* Returns 1 so that a check can report and give up in one statement, and main turns that into the
   exit code. The detail may be NULL, as when curl_global_init fails. */
static int fail(const char *what, const char *detail) {
  fprintf(stderr, "windows-deps-check: %s: %s\n", what, detail ? detail : "(no detail)");
  return 1;
}

static int check_tcl_tk(const char *argv0, const char *libdir) {
  char path[1024];
  /* Has to come before the first interpreter is created, since it also sets up Tcl's own
     subsystems. */
  Tcl_FindExecutable(argv0);
  Tcl_Interp *interp = Tcl_CreateInterp();

  /* The library sits beside the program's DLLs, not in <exe>/../lib: point Tcl at it. */
  snprintf(path, sizeof path, "%s/tcl8.6", libdir);
  /* Set before Tcl_Init, which looks for init.tcl in the directory this variable names. */
  Tcl_SetVar(interp, "tcl_library", path, TCL_GLOBAL_ONLY);
  if (Tcl_Init(interp) != TCL_OK) return fail("Tcl_Init", Tcl_GetStringResult(interp));
  /* clock is a script of the library and loads msgcat from lib/tcl8, so this needs both. */
  if (Tcl_Eval(interp, "format {tcl %s (library %s; clock %s)} [info patchlevel] [info library]"
                       " [clock format 86400 -gmt 1 -format %Y-%m-%d]") != TCL_OK)
    return fail("Tcl", Tcl_GetStringResult(interp));
  printf("%s\n", Tcl_GetStringResult(interp));

  snprintf(path, sizeof path, "%s/tk8.6", libdir);
  /* Tk_Init reads this variable to find tk.tcl, so it too is set first. */
  Tcl_SetVar(interp, "tk_library", path, TCL_GLOBAL_ONLY);
  if (Tk_Init(interp) != TCL_OK) return fail("Tk_Init", Tcl_GetStringResult(interp));
  if (Tk_MainWindow(interp) == NULL) return fail("Tk", "no main window after Tk_Init");
  /* The label holds two three-byte UTF-8 characters, and update runs the pending layout work for
     it while the withdrawn window stays off the screen. The last command, format, supplies the
     result printed below. */
  if (Tcl_Eval(interp, "wm withdraw .; ttk::label .l -text \xed\x95\x9c\xea\xb8\x80; pack .l; update;"
                       " format {tk %s (windowing system %s; ttk theme %s)} $tk_patchLevel"
                       " [tk windowingsystem] [ttk::style theme use]") != TCL_OK)
    return fail("Tk", Tcl_GetStringResult(interp));
  printf("%s\n", Tcl_GetStringResult(interp));
  Tcl_Eval(interp, "destroy .");
  Tcl_DeleteInterp(interp);
  return 0;
}

/* libcurl calls this once per received chunk, with total pointing at check_curl's counter. Any
   return value other than size * n would make the transfer fail with a write error. */
static size_t count_bytes(char *data, size_t size, size_t n, void *total) {
  (void)data;
  *(size_t *)total += size * n;
  return size * n;
}

/* Depends on check_zip having run: the file at zip_path is the transfer's source and zip_size the
   byte count expected from it. */
static int check_curl(const char *zip_path, zip_uint64_t zip_size) {
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return fail("curl_global_init", NULL);
  const curl_version_info_data *info = curl_version_info(CURLVERSION_NOW);
  /* ssl_version is NULL in a build without TLS, so it is tested before strstr; fail then prints
     "(no detail)". */
  if (!info->ssl_version || !strstr(info->ssl_version, "Schannel"))
    return fail("libcurl's TLS backend is not Schannel", info->ssl_version);
  if (!(info->features & CURL_VERSION_SSL)) return fail("libcurl", "built without TLS");
  int https = 0;
  /* The protocol list ends with a NULL pointer, which stops the loop. */
  for (const char *const *p = info->protocols; *p; ++p) https |= strcmp(*p, "https") == 0;
  if (!https) return fail("libcurl", "no https protocol");

  /* A real transfer without a network: the zip file written above, through file://. */
  char url[1200];
  snprintf(url, sizeof url, "file:///%s", zip_path);
  size_t received = 0;
  CURL *curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, count_bytes);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
  CURLcode code = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  if (code != CURLE_OK) return fail(url, curl_easy_strerror(code));
  if (received != zip_size) return fail("libcurl", "file:// read a different size than the zip");
  printf("curl %s (%s; zlib %s; file:// read %zu bytes)\n", info->version, info->ssl_version,
         info->libz_version ? info->libz_version : "none", received);
  curl_global_cleanup();
  return 0;
}

static int check_zip(const char *zip_path, zip_uint64_t *zip_size) {
  static char text[8192];
  /* Repeats an 8-character phrase 1024 times, so deflate is sure to shrink it, which the comp_size
     test below relies on. */
  for (size_t i = 0; i < sizeof text; ++i) text[i] = "tavirel "[i % 8];
  int error = 0;
  zip_t *zip = zip_open(zip_path, ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) return fail("zip_open for writing", zip_path);
  /* The final 0 leaves the buffer with the caller. libzip reads it as late as zip_close, so it has
     to stay valid until then; static storage sees to that. */
  zip_source_t *source = zip_source_buffer(zip, text, sizeof text, 0);
  zip_int64_t index = zip_file_add(zip, "\xed\x95\x9c/a.txt", source, ZIP_FL_ENC_UTF_8);
  if (index < 0 || zip_set_file_compression(zip, index, ZIP_CM_DEFLATE, 9) != 0)
    return fail("zip_file_add", zip_strerror(zip));
  /* Compression and writing happen here, so an unwritable file can surface at this call rather
     than at zip_file_add. */
  if (zip_close(zip) != 0) return fail("zip_close", zip_strerror(zip));

  zip = zip_open(zip_path, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!zip) return fail("zip_open for reading", zip_path);
  zip_stat_t stat;
  /* In strict mode a name not marked as UTF-8 is converted from CP437, so the comparison below
     also proves that the UTF-8 mark was stored. Index 0 is the sole member of the truncated
     archive. */
  if (zip_stat_index(zip, 0, ZIP_FL_ENC_STRICT, &stat) != 0) return fail("zip_stat", zip_strerror(zip));
  if (strcmp(stat.name, "\xed\x95\x9c/a.txt") != 0) return fail("zip member name", stat.name);
  if (stat.comp_method != ZIP_CM_DEFLATE || stat.comp_size >= stat.size)
    return fail("zip", "the member was not deflated");
  static char back[sizeof text];
  zip_file_t *file = zip_fopen_index(zip, 0, 0);
  if (!file || zip_fread(file, back, sizeof back) != (zip_int64_t)sizeof back ||
      memcmp(back, text, sizeof text) != 0)
    return fail("zip", "the member read back differs");
  zip_fclose(file);
  /* Releases the memory behind stat.name, but the two sizes are plain numbers in stat and can
     still be printed below. */
  zip_close(zip);

  FILE *f = fopen(zip_path, "rb");
  if (!f) return fail("fopen", zip_path);
  fseek(f, 0, SEEK_END);
  *zip_size = (zip_uint64_t)ftell(f);
  fclose(f);
  printf("libzip %s (deflated %llu bytes to %llu and read them back)\n", zip_libzip_version(),
         (unsigned long long)stat.size, (unsigned long long)stat.comp_size);
  return 0;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: windows-deps-check.exe LIBDIR SCRATCHDIR\n");
    return 2;
  }
  char zip_path[1024];
  snprintf(zip_path, sizeof zip_path, "%s/check.zip", argv[2]);
  zip_uint64_t zip_size = 0;
  /* The order matters: check_zip creates the file and sets zip_size, and || finishes that call
     before zip_size is read for check_curl. It also stops at the first failure. */
  if (check_tcl_tk(argv[0], argv[1]) || check_zip(zip_path, &zip_size) ||
      check_curl(zip_path, zip_size))
    return 1;
  return 0;
}
