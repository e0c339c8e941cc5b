# The search in every mode on cubes from one move to twelve, two of them symmetric (the six
# half turns and the solved cube, 48 symmetries each).
e2e_case(search_default search_input.txt search_default.txt)
e2e_case(search_plus search_input.txt search_plus.txt +)
e2e_case(search_plus_s search_input.txt search_plus_s.txt + -s)
e2e_case(search_plus1 search_input.txt search_plus1.txt +1)
# The headings of the modes beyond one level, with and without the reduction.
e2e_case(search_plus2 search_short_input.txt search_plus2.txt +2)
e2e_case(search_plus2_s search_short_input.txt search_plus2_s.txt +2 -s)
