// A library needs a source to exist.
int qv_link_graph_fixture_unused;
