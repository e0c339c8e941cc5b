# The search in every mode on cubes from one move to twelve, two of them symmetric (the six
# half turns and the solved cube, 48 symmetries each).
e2e_case(search_default search_input.txt search_default.txt)
e2e_case(search_plus search_input.txt search_plus.txt +)
e2e_case(search_plus_s search_input.txt search_plus_s.txt + -s)
e2e_case(search_plus1 search_input.txt search_plus1.txt +1)
