# Read by `cmake --graphviz=layers.dot`: one graph of our targets and the libraries they
# link directly, without the warning flags every target links and Qt's own plumbing.
set(GRAPHVIZ_IGNORE_TARGETS
  kq_warnings kq_no_false_restrict
  "^Qt6::(moc|uic|rcc|Platform)$" "^Qt::" "^Wrap" "^OpenGL::" "^Threads::")
set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)
set(GRAPHVIZ_GENERATE_DEPENDERS FALSE)
