# quorvel_biblioteca(NOME DEPENDE alvo...)
# One static library per source folder, named quorvel_NOME, built from every .cpp of the
# folder and its subfolders except the programs' entry points (files ending in _main.cpp).
function(quorvel_biblioteca nome)
    cmake_parse_arguments(A "" "" "DEPENDE" ${ARGN})
    file(GLOB_RECURSE fontes CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    list(FILTER fontes EXCLUDE REGEX "_main\\.cpp$")
    if(NOT fontes)
        set(vazio ${CMAKE_CURRENT_BINARY_DIR}/vazio_${nome}.cpp)
        file(WRITE ${vazio} "// no sources yet\n")
        set(fontes ${vazio})
    endif()
    add_library(quorvel_${nome} STATIC ${fontes})
    target_include_directories(quorvel_${nome} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/gerado)
    target_link_libraries(quorvel_${nome} PUBLIC ${A_DEPENDE})
endfunction()

# quorvel_embutir(SAIDA.cpp SIMBOLO arquivo...)
# Generates a C++ source holding each file's bytes, so that nothing is read from disk at run time.
function(quorvel_embutir saida simbolo)
    add_custom_command(
        OUTPUT ${saida}
        COMMAND ${CMAKE_COMMAND} -DSAIDA=${saida} -DSIMBOLO=${simbolo} "-DARQUIVOS=${ARGN}"
                -P ${PROJECT_SOURCE_DIR}/cmake/embutir.cmake
        DEPENDS ${ARGN} ${PROJECT_SOURCE_DIR}/cmake/embutir.cmake
        VERBATIM)
endfunction()
