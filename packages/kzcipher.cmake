add_library(kzcipher SHARED)
