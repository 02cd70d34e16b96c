/* Room in the text segment that a test fills with a library list. */
static const unsigned int liblist_area[16] __attribute__((used)) = {1};
