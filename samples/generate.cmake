# Generates the demo's release folder from the sample products, with
# `release_server publish` for every release, as a publisher would:
#   cmake -DSAMPLES=<samples> -DOUT=<build>/demo -DRELEASE_SERVER=... -DPACK_ZIP=...
#         -DPROGRAM_<name>=<program> ... -P generate.cmake
# releases.json says what is published. Each release is staged as a folder,
# packed with pack_zip and published into OUT/releases, whose manifest.json is
# started anew with the notices (a negative "created_at" there counts seconds
# before now). OUT/outbox receives a newer quill archive for trying publish by
# hand. Files keep their time stamps, so unchanged samples give unchanged
# archives and digests.
cmake_minimum_required(VERSION 3.25)

file(READ "${SAMPLES}/releases.json" plan)
set(releases "${OUT}/releases")
set(stage "${OUT}/stage")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${stage}" "${releases}" "${OUT}/outbox")
string(TIMESTAMP now "%s" UTC)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "demo: ${ARGN}\n${output}${errors}")
  endif()
  if(errors)
    message(STATUS "demo: ${errors}")
  endif()
endfunction()

# Stages the release described by the JSON object `release` in `folder`: its
# program under its entry name, its extra files, or a whole sample folder.
function(stage_release release folder)
  file(MAKE_DIRECTORY "${folder}")
  string(JSON program ERROR_VARIABLE none GET "${release}" program)
  if(NOT none)
    string(JSON entry GET "${release}" entry)
    file(COPY "${PROGRAM_${program}}" DESTINATION "${folder}")
    get_filename_component(built "${PROGRAM_${program}}" NAME)
    file(RENAME "${folder}/${built}" "${folder}/${entry}")
  endif()
  string(JSON files ERROR_VARIABLE none GET "${release}" files)
  if(NOT none)
    string(JSON count LENGTH "${files}")
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      string(JSON file GET "${files}" ${i})
      file(COPY "${SAMPLES}/${file}" DESTINATION "${folder}")
    endforeach()
  endif()
  string(JSON source ERROR_VARIABLE none GET "${release}" folder)
  if(NOT none)
    file(COPY "${SAMPLES}/${source}/" DESTINATION "${folder}")
  endif()
endfunction()

function(pack folder archive)
  run("${PACK_ZIP}" "${archive}" "${folder}")
endfunction()

# The manifest starts with the notices only; every release is added by publish.
string(JSON notices GET "${plan}" notices)
string(JSON count LENGTH "${notices}")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON created ERROR_VARIABLE none GET "${notices}" ${i} created_at)
  if(NOT none AND created LESS 0)
    math(EXPR created "${now} + (${created})")
    string(JSON notices SET "${notices}" ${i} created_at ${created})
  endif()
endforeach()
file(WRITE "${releases}/.manifest.json.new" "{\"releases\": [], \"notices\": ${notices}}\n")
file(RENAME "${releases}/.manifest.json.new" "${releases}/manifest.json")
file(REMOVE_RECURSE "${releases}/pages")
file(COPY "${SAMPLES}/pages" DESTINATION "${releases}")

string(JSON runtimes GET "${plan}" runtimes)
string(JSON count LENGTH "${runtimes}")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON runtime GET "${runtimes}" ${i})
  string(JSON name GET "${runtime}" name)
  string(JSON version GET "${runtime}" version)
  stage_release("${runtime}" "${stage}/runtime-${name}")
  pack("${stage}/runtime-${name}" "${stage}/runtime-${name}.zip")
  run("${RELEASE_SERVER}" publish --root "${releases}" --runtime ${name} ${version} "${stage}/runtime-${name}.zip")
endforeach()

string(JSON products GET "${plan}" products)
string(JSON count LENGTH "${products}")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON release GET "${products}" ${i})
  string(JSON product GET "${release}" product)
  string(JSON version GET "${release}" version)
  string(JSON notes GET "${release}" notes)
  string(JSON meta GET "${release}" meta)
  string(JSON days GET "${release}" days_ago)
  # Released that many days ago, an hour before this moment of the day; the
  # release of today is an hour old.
  math(EXPR created "${now} - ${days} * 86400 - 3600")
  stage_release("${release}" "${stage}/${product}")
  pack("${stage}/${product}" "${stage}/${product}.zip")
  run("${RELEASE_SERVER}" publish --root "${releases}" ${product} ${version} "${stage}/${product}.zip"
      --notes "${notes}" --meta "${meta}" --created-at ${created})
endforeach()

string(JSON launcher GET "${plan}" launcher)
string(JSON version GET "${launcher}" version)
stage_release("${launcher}" "${stage}/launcher/Tavirel-${version}")
pack("${stage}/launcher" "${stage}/launcher.zip")
run("${RELEASE_SERVER}" publish --root "${releases}" --launcher ${version} "${stage}/launcher.zip")

string(JSON spare GET "${plan}" spare)
string(JSON product GET "${spare}" product)
string(JSON version GET "${spare}" version)
stage_release("${spare}" "${stage}/spare")
pack("${stage}/spare" "${OUT}/outbox/${product}-${version}.zip")

file(REMOVE_RECURSE "${stage}")
