Begin Begin Begin Begin Begin Begin Begin Begin Begin Begin Begin Begin Begin Begin Begin Begin Begin Begin Begin Begin Begin Begin Begin Begin Begin Begin Begin Begin Begin Begin Begin Begin Begin Begin Begin Begin Begin Begin Begin Begin Begin Begin Begin Begin Begin Begin Begin Begin Begin {END}End
END
