/* A library of the parent project's own, whose kind zorvel must not change. */
int parent_library_answer(void);

int parent_library_answer(void) { return 42; }
