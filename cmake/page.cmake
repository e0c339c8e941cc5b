# The page that the server embeds: web/'s npm packages (three.js), installed from its lock file
# at configure time when they are missing or older than it, and one C++ source generated at
# build time from every file of web/public/ and three.js's module files.
set(WEB_DIR ${CMAKE_SOURCE_DIR}/web)
set(THREE_BUILD ${WEB_DIR}/node_modules/three/build)
set(NPM_STAMP ${WEB_DIR}/node_modules/.package-lock.json)

function(qtm_npm_ci_needed out)
  set(${out} FALSE PARENT_SCOPE)
  if(NOT EXISTS ${NPM_STAMP} OR NOT EXISTS ${THREE_BUILD}/three.module.js
     OR ${WEB_DIR}/package-lock.json IS_NEWER_THAN ${NPM_STAMP})
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

qtm_npm_ci_needed(needed)
if(needed)
  find_program(NPM npm)
  if(NOT NPM)
    message(FATAL_ERROR "npm is needed to install the page's packages (web/package-lock.json): "
                        "install Node.js with npm")
  endif()
  # Build directories configured at the same time share web/node_modules.
  file(LOCK ${WEB_DIR}/.npm-ci.lock GUARD PROCESS TIMEOUT 600)
  qtm_npm_ci_needed(needed)
  if(needed)
    message(STATUS "Installing the page's npm packages: npm ci in web/")
    execute_process(COMMAND ${NPM} ci --no-audit --no-fund WORKING_DIRECTORY ${WEB_DIR}
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "npm ci in web/ failed (${status}); the page needs three.js from the "
                          "npm registry, as web/package-lock.json pins it:\n${output}")
    endif()
  endif()
  file(LOCK ${WEB_DIR}/.npm-ci.lock RELEASE)
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${WEB_DIR}/package.json ${WEB_DIR}/package-lock.json)

file(GLOB_RECURSE PAGE_FILES CONFIGURE_DEPENDS ${WEB_DIR}/public/*)
set(PAGE_SOURCE ${CMAKE_BINARY_DIR}/page/page_files.cpp)
add_custom_command(
  OUTPUT ${PAGE_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DPUBLIC=${WEB_DIR}/public -DTHREE=${THREE_BUILD} -DOUT=${PAGE_SOURCE}
          -P ${CMAKE_SOURCE_DIR}/cmake/embed_page.cmake
  DEPENDS ${PAGE_FILES} ${THREE_BUILD}/three.module.js ${THREE_BUILD}/three.core.js
          ${CMAKE_SOURCE_DIR}/cmake/embed_page.cmake
  COMMENT "Embedding the page (web/public/ and three.js)"
  VERBATIM)
