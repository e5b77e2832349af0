# kestrum_version_block(<target> "<description>"): gives a library of the TOF chain the version
# block that GetFileVersionInformation reads (an ELF section, in place of a version resource).
set(_KESTRUM_VERSION_BLOCK_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/VersionBlock.cpp.in CACHE INTERNAL "")
function(kestrum_version_block target description)
  set(KVB_FILE_VERSION "${PROJECT_VERSION}.0")
  set(KVB_PRODUCT_VERSION "${PROJECT_VERSION}")
  set(KVB_DESCRIPTION "${description}")
  string(TIMESTAMP KVB_DATE "%Y-%m-%d" UTC)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_block.cpp)
  configure_file(${_KESTRUM_VERSION_BLOCK_TEMPLATE} ${out} @ONLY)
  target_sources(${target} PRIVATE ${out})
endfunction()
